/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "feed_owner.h"

#include <atomic>

namespace feed {

namespace {
// Holds the feed's owner in one atomic pointer, null while free; each change is one
// compare-and-swap, so of two racing claims one wins.
std::atomic<const void*> g_feed_owner{nullptr};
}  // namespace

bool ClaimFeed(const void* owner) {
    const void* free = nullptr;
    return g_feed_owner.compare_exchange_strong(free, owner);
}

void ReleaseFeed(const void* owner) {
    const void* held = owner;
    g_feed_owner.compare_exchange_strong(held, nullptr);
}

}  // namespace feed
