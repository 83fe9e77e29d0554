/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The process's one feed. The two packet queues and the preview's buffers
 * belong to the process, so they serve one encoder object at a time: an
 * encode claims the feed for its object before it builds anything and gives
 * it back once its writers have ended (or when it fails to start). Another
 * object's Encode finds the feed taken and fails.
 */
#ifndef VANTROPEU_FEED_FEED_OWNER_H
#define VANTROPEU_FEED_FEED_OWNER_H

namespace feed {

// True when the feed was free and now belongs to `owner`.
bool ClaimFeed(const void* owner);
// Frees the feed if `owner` holds it.
void ReleaseFeed(const void* owner);

}  // namespace feed

#endif
