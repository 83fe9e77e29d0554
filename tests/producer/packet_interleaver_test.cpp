/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The interleaver puts any number of streams in one media-time order: a
 * packet leaves once no awaited stream can still deliver an earlier one,
 * and a stream that is not awaited holds nothing back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "packet_interleaver.h"

namespace {

using encsession::AwaitedStreams;
using encsession::PacketInterleaver;
using encsession::TimedPacket;

TimedPacket At(int stream, std::int64_t time_ms) {
    TimedPacket packet;
    packet.stream = stream;
    packet.time_ms = time_ms;
    packet.end_ms = time_ms + 10;
    packet.data.assign(4, static_cast<std::uint8_t>(stream));
    return packet;
}

std::vector<std::pair<int, std::int64_t>> Drain(PacketInterleaver& interleaver, const AwaitedStreams& awaited) {
    std::vector<std::pair<int, std::int64_t>> order;
    while (std::optional<TimedPacket> packet = interleaver.Next(awaited)) {
        order.emplace_back(packet->stream, packet->time_ms);
    }
    return order;
}

TEST(PacketInterleaver, PutsThreeStreamsInTimeOrder) {
    PacketInterleaver interleaver(3);
    const AwaitedStreams all(3, true);
    for (std::int64_t t : {0, 40, 80}) {
        interleaver.Push(At(0, t));
    }
    for (std::int64_t t : {10, 30}) {
        interleaver.Push(At(1, t));
    }
    EXPECT_TRUE(Drain(interleaver, all).empty()) << "stream 2 may still deliver the earliest";
    interleaver.Push(At(2, 5));
    using Order = std::vector<std::pair<int, std::int64_t>>;
    EXPECT_EQ(Drain(interleaver, all), (Order{{0, 0}, {2, 5}})) << "stream 2 has nothing more held";
    interleaver.Push(At(2, 50));
    EXPECT_EQ(Drain(interleaver, all), (Order{{1, 10}, {1, 30}})) << "stream 1 may still deliver before 40";
    // Streams 1 and 2 end: what is held leaves in order.
    EXPECT_EQ(Drain(interleaver, AwaitedStreams{true, false, false}), (Order{{0, 40}, {2, 50}, {0, 80}}));
    EXPECT_TRUE(interleaver.empty());
}

TEST(PacketInterleaver, AStreamThatIsNotAwaitedHoldsNothingBack) {
    PacketInterleaver interleaver(4);
    interleaver.Push(At(3, 100));
    interleaver.Push(At(3, 200));
    using Order = std::vector<std::pair<int, std::int64_t>>;
    EXPECT_TRUE(Drain(interleaver, AwaitedStreams{false, true, false, true}).empty());
    EXPECT_EQ(Drain(interleaver, AwaitedStreams{false, false, false, true}), (Order{{3, 100}, {3, 200}}));
}

}  // namespace
