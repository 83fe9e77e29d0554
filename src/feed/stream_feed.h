/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One stream of the process's feed as one encode uses it: the stream's
 * process-wide queue, the encode's lock on it, and the encode's flags for it.
 * The stream is open from the start of the writers until its writer stops
 * taking packets and closes it. Every operation takes the lock, so that the
 * close orders everything: a push appends, and takes or gives back spare
 * storage, only while the stream is open and not flushed; after the close
 * nothing of this encode touches the queue again, and the next encode may
 * have it. The stream's counters (feed_statistics.h) follow its packets:
 * the fill with each append and take, the leftovers at the close.
 */
#ifndef VANTROPEU_FEED_STREAM_FEED_H
#define VANTROPEU_FEED_STREAM_FEED_H

#include <cstdint>

#include "feed_statistics.h"
#include "packet_queue.h"

struct VtLock;

namespace feed {

class StreamFeed {
public:
    StreamFeed(PacketQueue* queue, std::uint32_t limit, VtLock* lock, int& open, const int& flushed,
               StreamCounters& counts)
        : queue_(queue), limit_(limit), lock_(lock), open_(open), flushed_(flushed), counts_(counts) {}

    StreamCounters& Counts() { return counts_; }

    // Producers. True while the queue holds at most its limit (read without
    // the lock: a push that finds room goes on).
    bool HasRoom() const { return queue_->Count() <= limit_; }
    // A copy of the caller's bytes, in spare storage while the stream is
    // open; the copy itself is made outside the lock.
    PacketBuffer* Copy(const unsigned char* bytes, std::uint32_t size);
    // The same for a picture's planes, packed (CopyPlanesIntoPacket).
    PacketBuffer* CopyPlanes(const PlaneRows* planes, int count);
    // Appends unless the stream was closed or flushed meanwhile; a refused
    // packet is given back.
    bool Append(PacketBuffer* packet);

    // The writer.
    PacketBuffer* TakeFront();
    // Counts `units` of what the writer took as sent, or as dropped when the
    // SDK did not take them.
    void CountTaken(std::int64_t units, bool sent);
    // A taken packet's storage, kept as a spare while the stream is open.
    void GiveBack(PacketBuffer* packet);
    // Closes the stream when it was flushed and its queue is empty: no
    // push can add to it any more.
    bool CloseIfDrained();
    // Closes the stream (again, harmlessly), counts what is still queued as
    // dropped, and frees the spares.
    void Close();

private:
    // A spare packet while the stream is open, else null.
    PacketBuffer* TakeSpare();

    PacketQueue* queue_;
    std::uint32_t limit_;
    VtLock* lock_;
    int& open_;
    const int& flushed_;
    StreamCounters& counts_;
};

}  // namespace feed

#endif
