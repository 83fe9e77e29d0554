/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "packet_queues.h"

// Holds each stream's packets in a deque of its own, while one mutex, one condition variable and
// one byte total serve them all. Put fills a queue and Take empties it, and both wake every
// waiter, because reader and takers sleep on the same variable with different conditions. Take
// counts itself in takers_waiting, which WantsMore reads to let the reader past the byte limit.
// The ending and interrupting calls only set flags that the waits check again; no flag is ever
// cleared.
PacketQueues::PacketQueues(size_t streams) : queues_(streams) {}

PacketQueues::~PacketQueues() {
    for (Queue& queue : queues_) {
        for (AVPacket* packet : queue.packets) av_packet_free(&packet);
    }
}

// The caller's packet is left blank in every case, so it can be read into again. A packet for an
// ended stream is freed here, outside the lock.
void PacketQueues::Put(size_t stream, AVPacket* packet) {
    AVPacket* own = av_packet_alloc();
    if (own == nullptr) {
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(own, packet);
    {
        std::lock_guard<std::mutex> hold(lock_);
        Queue& queue = queues_.at(stream);
        if (!queue.ended) {
            bytes_ += static_cast<size_t>(own->size);
            queue.packets.push_back(own);
            own = nullptr;
        }
    }
    if (own != nullptr) {
        av_packet_free(&own);
        return;
    }
    changed_.notify_all();
}

int PacketQueues::PutDroppingOldest(size_t stream, AVPacket* packet) {
    int dropped = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        Queue& queue = queues_.at(stream);
        // Both limits must be reached: eight packets of 0.7 MiB make 5.6 MiB, so nothing is
        // dropped. The bytes are those of all streams, the packet count is this stream's alone.
        while (queue.packets.size() >= kEnoughPackets && bytes_ >= kEnoughBytes) {
            AVPacket* oldest = queue.packets.front();
            queue.packets.pop_front();
            bytes_ -= static_cast<size_t>(oldest->size);
            av_packet_free(&oldest);
            ++dropped;
        }
    }
    Put(stream, packet);
    return dropped;
}

void PacketQueues::End() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
    }
    changed_.notify_all();
}

void PacketQueues::EndStream(size_t stream) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        queues_.at(stream).ended = true;
    }
    changed_.notify_all();
}

// Tells of EndStream only; after End alone it stays false.
bool PacketQueues::StreamEnded(size_t stream) const {
    std::lock_guard<std::mutex> hold(lock_);
    return queues_.at(stream).ended;
}

void PacketQueues::Interrupt() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

bool PacketQueues::Interrupted() const {
    std::lock_guard<std::mutex> hold(lock_);
    return interrupted_;
}

PacketQueues::Taken PacketQueues::Take(size_t stream, AVPacket* packet) {
    std::unique_lock<std::mutex> hold(lock_);
    Queue& queue = queues_.at(stream);
    ++queue.takers_waiting;
    // A starving taker may be what the reader waits for.
    if (queue.packets.empty()) changed_.notify_all();
    changed_.wait(hold, [&] { return interrupted_ || ended_ || queue.ended || !queue.packets.empty(); });
    --queue.takers_waiting;
    // An interruption wins over packets still waiting, while an end does not: those are handed out
    // first.
    if (interrupted_ || queue.packets.empty()) return Taken::kEnded;
    AVPacket* front = queue.packets.front();
    queue.packets.pop_front();
    bytes_ -= static_cast<size_t>(front->size);
    hold.unlock();
    changed_.notify_all();
    av_packet_move_ref(packet, front);
    av_packet_free(&front);
    return Taken::kPacket;
}

bool PacketQueues::WaitUntil(std::chrono::steady_clock::time_point due) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_until(hold, due, [this] { return interrupted_; });
    return !interrupted_;
}

// The caller must hold lock_. A starving taker is looked for before the byte limit, or a full
// stream could block an empty one.
bool PacketQueues::WantsMore() const {
    for (const Queue& queue : queues_) {
        if (!queue.ended && queue.takers_waiting > 0 && queue.packets.empty()) return true;
    }
    if (bytes_ >= kEnoughBytesAhead) return false;
    for (const Queue& queue : queues_) {
        if (!queue.ended && queue.packets.size() < kEnoughPackets) return true;
    }
    return false;
}

size_t PacketQueues::Waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t waiting = 0;
    for (const Queue& queue : queues_) waiting += queue.packets.size();
    return waiting;
}

bool PacketQueues::WaitForRoom() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return interrupted_ || WantsMore(); });
    return !interrupted_;
}
