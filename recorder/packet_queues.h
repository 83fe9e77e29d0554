/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The packets of one input's streams on their way from the input's reading
 * thread to the threads that decode them, one queue per stream under one
 * lock. A taker waits for a packet, the end of its stream or of the input,
 * or an interruption. The reader waits for room: it reads on while any stream's
 * taker is starving, so that no stream can hold the others back for good,
 * and pauses once every stream has enough waiting.
 */
#ifndef VANTROPEU_RECORDER_PACKET_QUEUES_H
#define VANTROPEU_RECORDER_PACKET_QUEUES_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

class PacketQueues {
public:
    explicit PacketQueues(size_t streams);
    ~PacketQueues();
    PacketQueues(const PacketQueues&) = delete;
    PacketQueues& operator=(const PacketQueues&) = delete;

    // Takes over the packet's reference.
    void Put(size_t stream, AVPacket* packet);
    // For a live input, which must be read as it comes whatever the takers
    // do: when the stream already holds kEnoughPackets and the queues
    // kEnoughBytes, its oldest packet is dropped to make room. Returns the
    // number of packets dropped.
    int PutDroppingOldest(size_t stream, AVPacket* packet);
    // No more packets will come: takers get what is left, then the end.
    void End();
    // The same for one stream; its later packets are let go, and the reader
    // no longer waits on its behalf.
    void EndStream(size_t stream);
    bool StreamEnded(size_t stream) const;
    // Wakes every taker and the reader at once; from now on takers get the end.
    void Interrupt();
    bool Interrupted() const;

    enum class Taken { kPacket, kEnded };
    // Waits for the stream's next packet and moves it into packet.
    Taken Take(size_t stream, AVPacket* packet);

    // Waits until due or until interrupted; false once interrupted.
    bool WaitUntil(std::chrono::steady_clock::time_point due);

    // Waits until a stream that has not ended wants more packets: one whose
    // taker starves, or one with fewer than kEnoughPackets waiting while all
    // of them together hold less than kEnoughBytesAhead. False once
    // interrupted.
    bool WaitForRoom();

    // Packets waiting in all the queues.
    size_t Waiting() const;

    // As many as ffmpeg's own input queue holds: enough to keep a decoder
    // fed; more only holds memory (a 1280x720 lossless picture is 0.7 MiB).
    static constexpr size_t kEnoughPackets = 8;
    static constexpr size_t kEnoughBytes = 32u << 20;
    // What a file is read ahead by: a few packets of a lossless picture,
    // since a file's next packet is at hand whenever a decoder asks for it
    // (a starving taker lets the reader on at once). Eight of them would
    // hold some 6 MiB at 1280x720 that ffmpeg, which reads a single file
    // as its decoder asks, does not.
    static constexpr size_t kEnoughBytesAhead = 2u << 20;

private:
    struct Queue {
        std::deque<AVPacket*> packets;
        int takers_waiting = 0;
        bool ended = false;
    };
    bool WantsMore() const;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Queue> queues_;
    size_t bytes_ = 0;
    bool ended_ = false;
    bool interrupted_ = false;
};

#endif
