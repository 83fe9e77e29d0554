/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * WaitForVideoRoom: a host's wait until the video queue is short enough for
 * its next picture. It sleeps on the room signal, which the video writer
 * raises on each take and every flag change raises too (Stop, the flushes, a
 * failure, the destruction), so that it wakes as soon as there is room or
 * as soon as no picture would be taken any more. The fill it reads is the
 * one GetStatistics states.
 */
#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/inside_calls.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "feed_statistics.h"
#include "poll_intervals.h"

int CVantrope::WaitForVideoRoom(unsigned int frames, unsigned int longest_ms, unsigned int* fill) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    const std::atomic<std::uint32_t>& queued = m_statistics->video.fill;
    const auto answer = [fill, &queued](int result) {
        if (fill != nullptr) {
            *fill = queued.load();
        }
        return result;
    };
    if (frames == 0) {
        shared::Store(m_last_error, error_code::kVideoRoomFrames);
        trace::WriteAscii("WaitForVideoRoom refused: room for fewer than 1 picture was asked");
        return answer(0);
    }
    const unsigned long long until_ms = platform::MonotonicMs() + longest_ms;
    // While it waits, the writer's hold by a quiet audio stream is bounded as
    // for a push waiting for room (quiet_stream.h).
    struct Waiting {
        explicit Waiting(std::atomic<std::uint32_t>& count) : count_(count) { count_.fetch_add(1); }
        ~Waiting() { count_.fetch_sub(1); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
        std::atomic<std::uint32_t>& count_;
    } waiting(m_statistics->video.room_waiters);
    for (;;) {
        const unsigned int seen = platform::SignalCount(m_room_signal);
        if (shared::Load(m_stop) != 0 || shared::Load(m_running) == 0 || !VideoTakesPushes()) {
            return answer(0);
        }
        if (queued.load() < frames) {
            return answer(1);
        }
        const unsigned long long now_ms = platform::MonotonicMs();
        if (now_ms >= until_ms) {
            return answer(2);
        }
        // Every change it waits for raises the signal; the bound only keeps a
        // raise that some later change forgets from holding it for long.
        const unsigned long long left_ms = until_ms - now_ms;
        platform::WaitSignal(m_room_signal, seen,
                             static_cast<unsigned int>(left_ms < feed::kVideoWaitMs ? left_ms : feed::kVideoWaitMs));
    }
}
