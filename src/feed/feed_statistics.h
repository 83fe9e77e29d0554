/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What one encoder object's feed counts for GetStatistics, per stream: what
 * the host pushed and what became of it, the queue's fill, the waits, and
 * the push rate. Video counts frames, audio bytes. Every push that carries
 * media ends in exactly one of: refused, dropped (at a Stop, or left behind
 * by a failed encode), or queued; every queued packet is then sent, dropped
 * when its writer takes it and cannot send it, or dropped when the stream
 * closes with it still queued. Of what was sent, the SDK may say, once
 * its job has finished, that it left some out of the file. So once an
 * encode is done, pushed = sent + refused + dropped, and what is in the
 * file is sent less left out.
 *
 * The counters are atomic, so that any host thread may read them at any
 * time while the pushing threads and the writers add to them without a lock
 * of their own; the queue's fill is written under the stream's lock, which
 * its changes already take.
 */
#ifndef VANTROPEU_FEED_FEED_STATISTICS_H
#define VANTROPEU_FEED_FEED_STATISTICS_H

#include <atomic>
#include <climits>
#include <cstdint>

#include "../platform/platform.h"
#include "push_rate.h"
#include "wait_time.h"

namespace feed {

constexpr long long kNoTimeStampAwaited = LLONG_MAX;

struct StreamCounters {
    explicit StreamCounters(bool in_bytes) : counts_bytes(in_bytes) {}
    // A packet of `bytes` in this stream's unit.
    std::int64_t Units(std::uint32_t bytes) const { return counts_bytes ? std::int64_t{bytes} : 1; }

    const bool counts_bytes;  // audio: bytes; video: frames
    std::atomic<std::int64_t> pushed{0};
    std::atomic<std::int64_t> sent{0};  // accepted by the SDK
    std::atomic<std::int64_t> refused{0};
    std::atomic<std::int64_t> dropped{0};
    // Sent, but left out of the file by the SDK, as the finished job said:
    // counted in dropped too once it is read (GetStatistics).
    std::atomic<std::int64_t> left_out{0};
    std::atomic<std::uint32_t> fill{0};  // packets queued now
    std::atomic<std::uint32_t> highest_fill{0};
    WaitTime push_wait;  // pushes waiting for room
    // Hosts waiting now for room below the queue's limit (WaitForVideoRoom):
    // held up like a push into a full queue.
    std::atomic<std::uint32_t> room_waiters{0};
    // The other stream's time stamp that this stream's writer waits for while
    // it paces, or kNoTimeStampAwaited: the other writer wakes it after a
    // hand-over only once its time stamp reaches it (sample_hand_over.h).
    std::atomic<long long> awaits_other_pts{kNoTimeStampAwaited};
    WaitTime writer_wait;  // the writer held back by the other stream
    PushRate rate;
};

struct FeedStatistics {
    StreamCounters video{false};
    StreamCounters audio{true};
    // The last usable frame rate a video push saw: the media time of each pushed frame.
    std::atomic<float> video_push_fps{0.0f};
    // The wall clock of the rates and waits; tests steer it before any thread runs.
    MicrosecondClock clock = &platform::MonotonicUs;
};

}  // namespace feed

#endif
