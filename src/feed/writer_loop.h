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
 */
#ifndef VANTROPEU_FEED_WRITER_LOOP_H
#define VANTROPEU_FEED_WRITER_LOOP_H

#include "../base/shared_field.h"
#include "../platform/platform.h"
#include "packet_queue.h"
#include "poll_intervals.h"
#include "stream_feed.h"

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
    const int& flushed;   // this stream's flush
    VtSignal* work;       // an append, a time stamp or a flag: the writer looks again
    VtSignal* room;       // raised on every take: producers look again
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
            platform::WaitSignal(flags.work, seen, kWriterPollMs);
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

}  // namespace feed

#endif
