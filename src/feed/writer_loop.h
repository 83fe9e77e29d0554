/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The one loop of both writer threads: take the front packet of the
 * stream's queue, send it to the SDK, pace against the other stream, until
 * the encode stops or fails, or the stream was flushed and its queue runs
 * dry. What differs between the streams (how a packet is sent and counted,
 * how the writer paces) is the writer's: `Writer` offers
 *   int Send(PacketBuffer* packet, StreamFeed& stream)  below 0: failed;
 *     it counts what it took (StreamFeed::CountTaken) and keeps nothing
 *     of the packet, which goes back to the spares after it;
 *   bool Pace()  false: the thread ends.
 * How the loop ended tells the writer whether its stream ends.
 *
 * Pacing has one shape too (PaceAgainstOtherStream): a writer whose stream
 * is ahead of the other's waits, one sample at a time, until the other
 * catches up (woken by the other's hand-over that reaches its time stamp,
 * not by every one), a flag or the other stream's end lets it go on, or the other
 * stream turns quiet (quiet_stream.h, the one place of that rule).
 */
#ifndef VANTROPEU_FEED_WRITER_LOOP_H
#define VANTROPEU_FEED_WRITER_LOOP_H

#include <atomic>
#include <cstdint>

#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "packet_queue.h"
#include "poll_intervals.h"
#include "quiet_stream.h"
#include "stream_feed.h"
#include "wait_time.h"

namespace feed {

enum class WriterEnd {
    kStopped,     // Stop (or a writer's teardown) asked the stream to end
    kNotRunning,  // the encode failed
    kDrained,     // flushed, and every packet taken: the stream is closed
    kSendFailed,  // the SDK did not take a packet
    kPaceEnded,   // the pacing ended the thread
};

// The flags and signals of the encode that every writer reads.
struct WriterFlags {
    const int& stop;
    const int& running;
    const int& flushed;  // this stream's flush
    VtSignal* work;      // the writer's own: an append, an awaited time stamp or a flag
    VtSignal* room;      // raised on every take: producers look again
};

template <typename Writer>
WriterEnd RunWriterLoop(StreamFeed& stream, const PacketQueue& queue, const WriterFlags& flags, Writer& writer) {
    for (;;) {
        const unsigned int seen = platform::SignalCount(flags.work);
        if (shared::Load(flags.stop) != 0) {
            return WriterEnd::kStopped;
        }
        if (shared::Load(flags.running) == 0) {
            return WriterEnd::kNotRunning;
        }
        if (queue.Count() == 0) {
            if (shared::Load(flags.flushed) != 0 && stream.CloseIfDrained()) {
                return WriterEnd::kDrained;
            }
            platform::WaitSignal(flags.work, seen, kWriterIdleMs);
            continue;
        }
        PacketBuffer* packet = stream.TakeFront();
        platform::RaiseSignal(flags.room);
        const int sent = writer.Send(packet, stream);
        stream.GiveBack(packet);
        if (sent < 0) {
            return WriterEnd::kSendFailed;
        }
        if (!writer.Pace()) {
            return WriterEnd::kPaceEnded;
        }
    }
}

enum class PaceEnd { kGoOn, kEndThread };

// What a pacing writer watches: the two streams' time stamps, its own queue
// (full above its limit, or while a host waits for room in it) and the
// bound of a quiet stream's hold; where it waits and where that wait is
// counted.
struct PaceWatch {
    const long long& own_pts;
    const long long& other_pts;
    const PacketQueue& own_queue;
    std::uint32_t own_limit;
    const std::atomic<std::uint32_t>& own_room_waiters;
    // Where it states the other's time stamp it waits for (feed_statistics.h).
    std::atomic<long long>& awaits_other_pts;
    unsigned int quiet_bound_ms;
    VtSignal* work;
    WaitTime& waited;
    MicrosecondClock clock;
};

// `Side` offers what differs between the streams, asked at each look:
//   bool EndsThread()  the writer's thread ends now;
//   bool GoesOn()      the writer stops pacing (a flag, the other's end);
//   void TurnedQuiet(long long other_pts)  traces the other turning quiet;
//   void BeforeWait(long long own_pts, long long other_pts)  its trace, if any;
//   bool StillPaces()  after each wait: false stops pacing.
template <typename Side>
PaceEnd PaceAgainstOtherStream(const PaceWatch& watch, QuietStreamWatch& other_watch, Side& side) {
    WaitTimer timer(watch.waited, watch.clock);
    // Forgotten however the pacing ends, so that the other writer stops waking it.
    struct Awaiting {
        std::atomic<long long>& pts;
        ~Awaiting() { pts.store(kNoTimeStampAwaited); }
    } awaiting{watch.awaits_other_pts};
    for (;;) {
        const unsigned int seen = platform::SignalCount(watch.work);
        const long long own = shared::Load(watch.own_pts);
        // Stated before the other's time stamp is read: either this look
        // sees the other's new stamp, or the other sees what is awaited
        // and raises the signal after the count was read.
        awaiting.pts.store(own);
        const long long other = shared::Load(watch.other_pts);
        if (side.EndsThread()) {
            return PaceEnd::kEndThread;
        }
        if (own <= other || side.GoesOn()) {
            return PaceEnd::kGoOn;
        }
        const bool producer_held = watch.own_queue.Count() > watch.own_limit || watch.own_room_waiters.load() != 0;
        switch (other_watch.Look(other, producer_held, platform::MonotonicMs(), watch.quiet_bound_ms)) {
            case QuietStreamWatch::kTurnedQuiet:
                side.TurnedQuiet(other);
                return PaceEnd::kGoOn;
            case QuietStreamWatch::kQuiet:
                return PaceEnd::kGoOn;
            case QuietStreamWatch::kHold:
                break;
        }
        side.BeforeWait(own, other);
        timer.BeforeWait();
        platform::WaitSignal(watch.work, seen, kWriterPollMs);
        if (!side.StillPaces()) {
            return PaceEnd::kGoOn;
        }
    }
}

}  // namespace feed

#endif
