/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The producers' back-pressure: a push goes on while its queue holds at most
 * the limit, and otherwise waits (poll_intervals.h). */
#ifndef VANTROPEU_FEED_QUEUE_LIMITS_H
#define VANTROPEU_FEED_QUEUE_LIMITS_H

#include <cstdint>

namespace feed {

constexpr std::uint32_t kAudioQueueLimit = 50;
constexpr std::uint32_t kVideoQueueLimit = 10;

// Packets whose storage a queue keeps for reuse: with one producer thread,
// the limit and one more are queued and one is in the writer's hands.
constexpr std::uint32_t kAudioSpares = kAudioQueueLimit + 2;
constexpr std::uint32_t kVideoSpares = kVideoQueueLimit + 2;

// Frees every packet of both queues, video first, without their locks: only
// while no producer and no writer runs (the start of an encode).
void DiscardQueuedPackets();

}  // namespace feed

#endif
