/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Puts the packets of an encode's streams into one order by media time, as
 * a player reads them: each packet leaves only once no stream can still
 * deliver an earlier one.
 *
 * Each stream's packets arrive in time order. The earliest packet held is
 * given out when every other stream either has a packet held, has already
 * delivered a packet at least as late, or is not awaited: the caller awaits
 * a stream while it may still deliver (its samples are being encoded, or
 * its input is not known to have gone silent). So a stream whose encoder is
 * slower holds the faster one back instead of falling behind it in the
 * file, and a stream that gets no samples holds nothing back.
 *
 * What is held is bounded: past kMaxHeldBytes the earliest packet leaves
 * whatever is awaited. Any number of streams, numbered from 0.
 */
#ifndef VANTROPEU_PRODUCER_PACKET_INTERLEAVER_H
#define VANTROPEU_PRODUCER_PACKET_INTERLEAVER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace encsession {

constexpr std::size_t kMaxHeldBytes = 32u * 1024u * 1024u;

struct TimedPacket {
    int stream = 0;
    std::int64_t time_ms = 0;
    std::int64_t end_ms = 0;
    bool key = false;
    std::vector<std::uint8_t> data;
};

// Whether each stream, by number, is awaited.
using AwaitedStreams = std::vector<bool>;

class PacketInterleaver {
public:
    explicit PacketInterleaver(std::size_t streams = 0) : held_(streams), last_time_ms_(streams) {}

    // A packet of any stream; a stream beyond the count given is added.
    void Push(TimedPacket packet);
    // The next packet in time order, or nothing while an awaited stream
    // might still deliver an earlier one; a stream beyond awaited's size
    // is not awaited.
    std::optional<TimedPacket> Next(const AwaitedStreams& awaited);
    bool empty() const;

private:
    std::vector<std::deque<TimedPacket>> held_;
    std::vector<std::optional<std::int64_t>> last_time_ms_;
    std::size_t held_bytes_ = 0;
};

}  // namespace encsession

#endif
