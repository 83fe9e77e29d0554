/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The packet queues' storage: first in, first out however far the ring
// grows, and, in a steady encode, the storage of sent packets copied into
// again instead of allocated for every push.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "feed/packet_queue.h"
#include "feed/queue_limits.h"
#include "feed/stream_feed.h"
#include "support/internals.h"

namespace {

PacketBuffer* Numbered(std::uint32_t number) {
    return CreatePacket(reinterpret_cast<const unsigned char*>(&number), sizeof number);
}

std::uint32_t NumberOf(const PacketBuffer* packet) {
    std::uint32_t number = 0;
    std::memcpy(&number, packet->data, sizeof number);
    return number;
}

TEST(PacketStorage, TheQueueStaysFirstInFirstOutWhileItsRingGrowsAroundItsEnd) {
    PacketQueue queue(4);
    std::uint32_t appended = 0, taken = 0;
    for (; appended < 50; ++appended) queue.Append(Numbered(appended));
    for (; taken < 30; ++taken) {
        PacketBuffer* packet = queue.TakeFront();
        ASSERT_EQ(NumberOf(packet), taken);
        FreePacket(packet);
    }
    for (; appended < 300; ++appended) queue.Append(Numbered(appended));  // grows while wrapped
    EXPECT_EQ(queue.Count(), 270u);
    for (; taken < 300; ++taken) {
        PacketBuffer* packet = queue.TakeFront();
        ASSERT_NE(packet, nullptr);
        ASSERT_EQ(NumberOf(packet), taken);
        FreePacket(packet);
    }
    EXPECT_EQ(queue.TakeFront(), nullptr);
    EXPECT_EQ(queue.Count(), 0u);
}

class SteadyFeed : public testing::Test {
protected:
    void SetUp() override {
        g_video_queue->RemoveAll();
        g_video_queue->FreeSpares();
        in.TakePushesAsEncoding();
    }
    void TearDown() override {
        g_video_queue->RemoveAll();
        g_video_queue->FreeSpares();
    }
    int Push(const std::vector<unsigned char>& frame, unsigned int width) {
        return encoder.PushVideoRGBData(width, static_cast<unsigned int>(frame.size() / (width * 4)), width * 4,
                                        frame.data());
    }

    CVantrope encoder;
    CVantropeInternals in{encoder};
};

TEST_F(SteadyFeed, SentPacketsLendTheirStorageToTheNextPushes) {
    feed::StreamFeed video = in.VideoFeed();
    const std::vector<unsigned char> frame(64 * 32 * 4, 7);
    // The queue at its limit, then one taken and one pushed at a time, as a
    // writer and a producer in step do.
    for (std::uint32_t i = 0; i <= feed::kVideoQueueLimit; ++i) ASSERT_EQ(Push(frame, 64), 1);
    std::set<const unsigned char*> storage;
    for (int i = 0; i < 200; ++i) {
        PacketBuffer* sent = video.TakeFront();
        ASSERT_NE(sent, nullptr);
        storage.insert(sent->data);
        EXPECT_EQ(sent->size, frame.size());
        video.GiveBack(sent);
        ASSERT_EQ(Push(frame, 64), 1);
    }
    EXPECT_LE(storage.size(), feed::kVideoQueueLimit + 2) << "the same few buffers, over and over";

    // A larger frame grows one buffer once; a smaller one fits in it.
    while (PacketBuffer* sent = video.TakeFront()) video.GiveBack(sent);
    const std::vector<unsigned char> larger(128 * 64 * 4, 8);
    ASSERT_EQ(Push(larger, 128), 1);
    PacketBuffer* grown = video.TakeFront();
    EXPECT_EQ(grown->size, larger.size());
    EXPECT_EQ(grown->data[larger.size() - 1], 8);
    const unsigned char* grown_storage = grown->data;
    video.GiveBack(grown);
    ASSERT_EQ(Push(frame, 64), 1);
    PacketBuffer* reused = video.TakeFront();
    EXPECT_EQ(reused->data, grown_storage);
    EXPECT_EQ(reused->size, frame.size());
    video.GiveBack(reused);
}

TEST_F(SteadyFeed, AClosedStreamKeepsNoStorageAndTakesNoPush) {
    feed::StreamFeed video = in.VideoFeed();
    const std::vector<unsigned char> frame(16 * 8 * 4, 7);
    ASSERT_EQ(Push(frame, 16), 1);
    video.GiveBack(video.TakeFront());
    video.Close();
    EXPECT_EQ(g_video_queue->TakeSpare(), nullptr) << "the spares went with the close";
    EXPECT_EQ(Push(frame, 16), 0);
    EXPECT_EQ(g_video_queue->Count(), 0u);
}

}  // namespace
