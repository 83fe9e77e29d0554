/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Audio blocks whose byte count is no whole number of sample frames (4
// bytes of 16-bit stereo), pushed through the recording test SDK: every
// block is taken, the SDK is handed whole frames only, in the host's order
// with no byte lost or shifted, and a partial frame left at the end is
// counted as dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

constexpr std::uint32_t kFrameBytes = 4;
constexpr long long kBytesPerSecond = 44100 * kFrameBytes;

// Byte `i` of the host's whole audio stream: a period prime to the frame
// size, so that a shift by any part of a frame changes what the SDK sees.
unsigned char StreamByte(long long i) { return static_cast<unsigned char>(i % 251); }

struct OddBlocks {
    const char* name;
    std::vector<int> sizes;  // bytes of each block, in the order pushed
};

void PrintTo(const OddBlocks& c, std::ostream* out) { *out << c.name; }

class PartialFrames : public fakesdk::WholeEncodeTest, public testing::WithParamInterface<OddBlocks> {
protected:
    PartialFrames() : WholeEncodeTest(16, 8) {}
};

TEST_P(PartialFrames, AreJoinedToTheNextBlockSoTheChannelsNeverShift) {
    const OddBlocks& c = GetParam();
    TraceRecorder traces;
    FakeSdkKeepAudioBytes(1);
    ASSERT_EQ(encoder_.Encode(1, nullptr), 1);
    encoder_.FlushVideo();  // audio alone: nothing holds it back
    long long pushed = 0;
    for (const int size : c.sizes) {
        std::vector<unsigned char> block(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) block[static_cast<size_t>(i)] = StreamByte(pushed + i);
        ASSERT_EQ(encoder_.PushAudioData(block.data(), size, 2, 44100), 1) << "a block of " << size << " bytes";
        pushed += size;
    }
    encoder_.FlushAudio();
    ASSERT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));

    const long long left = pushed % kFrameBytes;
    const long long whole = pushed - left;
    // What the SDK received: whole frames, contiguous in time, the host's bytes in order.
    long long received = 0;
    long long time_ms = 0;
    FakeSample sample{};
    for (int i = 0; FakeSdkSample(FAKESDK_AUDIO_PIN, i, &sample) != 0; ++i) {
        if (sample.flags != 0) continue;  // the end of stream
        EXPECT_GT(sample.size, 0u) << "sample " << i;
        EXPECT_EQ(sample.size % kFrameBytes, 0u) << "sample " << i;
        EXPECT_EQ(sample.start_ms, time_ms) << "sample " << i;
        received += sample.size;
        time_ms = received * 1000 / kBytesPerSecond;
        EXPECT_EQ(sample.end_ms, time_ms) << "sample " << i;
    }
    EXPECT_EQ(received, whole);
    std::vector<unsigned char> bytes(static_cast<size_t>(whole));
    ASSERT_EQ(FakeSdkAudioBytes(bytes.data(), static_cast<int>(bytes.size())), whole);
    for (long long i = 0; i < whole; ++i) {
        ASSERT_EQ(bytes[static_cast<size_t>(i)], StreamByte(i)) << "byte " << i << " of the stream";
    }

    VtEncodeStatistics s{};
    s.size = sizeof s;
    ASSERT_GT(encoder_.GetStatistics(&s), 0);
    EXPECT_EQ(s.audio_bytes_pushed, pushed);
    EXPECT_EQ(s.audio_bytes_sent, whole);
    EXPECT_EQ(s.audio_bytes_dropped, left) << "the partial frame left at the end";
    EXPECT_EQ(s.audio_bytes_refused, 0);
    EXPECT_EQ(s.audio_media_time_us, whole * 1000 / kBytesPerSecond * 1000);
    fakesdk::ExpectEveryPushAccountedFor(encoder_);
    EXPECT_EQ(traces.CountOf("ThreadWriteAudioPacket: a block of " + std::to_string(c.sizes.front()) +
                             " bytes is no whole number of 4-byte sample frames: its partial frame is joined to the "
                             "next block"),
              c.sizes.front() % kFrameBytes != 0 ? 1u : 0u)
        << "said once, at the first such block";
    EXPECT_EQ(traces.Contains("ThreadWriteAudioPacket: " + std::to_string(left) +
                              " bytes of a partial sample frame at the end, dropped"),
              left != 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PartialFrames,
                         testing::Values(OddBlocks{"OneByteOverAndUnder", {4097, 4095, 4097, 4095}},
                                         OddBlocks{"SingleBytes", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                                         OddBlocks{"ThreeBytesAtATime", {3, 3, 3, 3, 3, 3, 3, 3}},
                                         OddBlocks{"HalfAFrameThenWholeBlocks", {2, 4096, 4096, 4094}},
                                         OddBlocks{"APartialFrameLeftAtTheEnd", {7056, 7059}},
                                         OddBlocks{"OddBlocksOfAHostCountingSamplesWrongly",
                                                   {7057, 7055, 7059, 7053, 7057}},
                                         OddBlocks{"WholeFramesOnly", {4096, 7056, 4}}),
                         [](const testing::TestParamInfo<OddBlocks>& info) { return std::string(info.param.name); });

// A refused sample ends the encode: the bytes it held, and a partial frame
// still kept, are dropped, and every byte pushed is still accounted for.
TEST_F(PartialFrames, WhatTheWriterHeldWhenTheSdkRefusedIsDropped) {
    FakeSdkFailCall("AudioPin.EncodeSample", 2, -5);
    ASSERT_EQ(encoder_.Encode(1, nullptr), 1);
    encoder_.FlushVideo();
    const std::vector<unsigned char> block(4097, 7);
    for (int i = 0; i < 3; ++i) {
        encoder_.PushAudioData(block.data(), static_cast<int>(block.size()), 2, 44100);  // 0 once it failed
    }
    encoder_.FlushAudio();
    ASSERT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));
    VtEncodeStatistics s{};
    s.size = sizeof s;
    ASSERT_GT(encoder_.GetStatistics(&s), 0);
    EXPECT_EQ(s.audio_bytes_sent, 4096) << "the first block's whole frames";
    EXPECT_GE(s.audio_bytes_dropped, 4097 + 1) << "the refused sample and the byte kept after it";
    fakesdk::ExpectEveryPushAccountedFor(encoder_);
}

}  // namespace
