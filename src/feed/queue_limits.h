/* The producers' back-pressure: a push goes on while its queue holds at most
 * the limit, and otherwise polls with the sleep given here. */
#ifndef VANTROPEU_FEED_QUEUE_LIMITS_H
#define VANTROPEU_FEED_QUEUE_LIMITS_H

#include <cstdint>

namespace feed {

constexpr std::uint32_t kAudioQueueLimit = 50;
constexpr std::uint32_t kVideoQueueLimit = 10;
constexpr unsigned int kAudioWaitMs = 20;
constexpr unsigned int kVideoWaitMs = 50;

// Frees every packet of both queues, video first, without their locks: only
// while no producer and no writer runs (the start of an encode).
void DiscardQueuedPackets();

}  // namespace feed

#endif
