/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Whole encodes fed in the orders hosts use, against the recording test SDK:
// streams of different lengths, pushed by one thread, by one thread per
// stream or by many, flushed at the end of the input. None may deadlock: a
// stream that has gone quiet holds the other back for a bounded time only.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "feed/packet_queue.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;
constexpr int kFrameMs = 40;       // 25 frames per second
constexpr int kBlockBytes = 7056;  // 40 ms of 16-bit stereo at 44100 Hz

// kVideoWaitingForRoom: one thread per stream, the video one waiting for
// room in the video queue before each picture, as a host feeding a file does.
enum Pushers { kOneThread, kThreadPerStream, kEightThreadsPerStream, kVideoWaitingForRoom };

struct CallingOrder {
    const char* name;
    int audio_seconds;
    int video_seconds;
    Pushers pushers;
};

class CallingOrders : public testing::TestWithParam<CallingOrder> {
protected:
    void SetUp() override {
        fakesdk::StartAfresh(encoder_, kWidth, kHeight);
        // The bound's length is not what is tested; a short one keeps the table fast.
        CVantropeInternals(encoder_).quiet_stream_bound_ms() = 100;
    }
    void TearDown() override { fakesdk::EmptyQueues(); }

    bool PushFrame() { return encoder_.PushVideoRGBData(kWidth, kHeight, kStride, frame_.data()) == 1; }
    bool PushBlock() { return encoder_.PushAudioData(block_.data(), kBlockBytes, 2, 44100) == 1; }

    // Pushes `count` with `push` over `threads` threads; counts what was refused.
    void PushOn(std::vector<std::thread>& running, int threads, int count, std::function<bool()> push) {
        for (int t = 0; t < threads; ++t) {
            const int share = count / threads + (t < count % threads ? 1 : 0);
            running.emplace_back([this, share, push] {
                for (int i = 0; i < share; ++i) {
                    if (!push()) ++refused_;
                }
            });
        }
    }

    CVantrope encoder_;
    std::vector<unsigned char> frame_ = std::vector<unsigned char>(kHeight * kStride, 9);
    std::vector<unsigned char> block_ = std::vector<unsigned char>(kBlockBytes, 5);
    std::atomic<int> refused_{0};
};

TEST_P(CallingOrders, EndWithEveryPushedSampleInTheFile) {
    const CallingOrder& c = GetParam();
    const int frames = c.video_seconds * 1000 / kFrameMs;
    const int blocks = c.audio_seconds * 1000 / kFrameMs;
    ASSERT_EQ(encoder_.Encode(1, nullptr), 1);

    const auto push_frame = [this] { return PushFrame(); };
    const auto push_block = [this] { return PushBlock(); };
    std::atomic<bool> input_ended{false};
    std::thread host([&] {
        std::vector<std::thread> pushers;
        switch (c.pushers) {
            case kOneThread:
                // In media order, as a host reading one interleaved input does.
                pushers.emplace_back([&] {
                    for (int i = 0; i < frames || i < blocks; ++i) {
                        if (i < frames && !PushFrame()) ++refused_;
                        if (i < blocks && !PushBlock()) ++refused_;
                    }
                });
                break;
            case kThreadPerStream:
                PushOn(pushers, 1, frames, push_frame);
                PushOn(pushers, 1, blocks, push_block);
                break;
            case kVideoWaitingForRoom:
                PushOn(pushers, 1, frames,
                       [this] { return encoder_.WaitForVideoRoom(2, 60 * 1000, nullptr) == 1 && PushFrame(); });
                PushOn(pushers, 1, blocks, push_block);
                break;
            case kEightThreadsPerStream:
                PushOn(pushers, 8, frames, push_frame);
                PushOn(pushers, 8, blocks, push_block);
                break;
        }
        for (std::thread& pusher : pushers) pusher.join();
        input_ended = true;
    });
    // A deadlocked feed is released with Stop, so that the test fails rather than hangs.
    const bool ended = PollUntil([&] { return input_ended.load(); }, std::chrono::seconds(60));
    if (!ended) {
        encoder_.Stop();
    }
    host.join();
    ASSERT_TRUE(ended) << "the pushes deadlocked";
    encoder_.FlushVideo();
    encoder_.FlushAudio();
    ASSERT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));

    EXPECT_EQ(refused_.load(), 0);
    EXPECT_EQ(encoder_.GetLastError(), 0u);
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), frames + 1) << "every frame, then the end of the stream";
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_AUDIO_PIN), blocks + 1);
    EXPECT_EQ(encoder_.GetEncodedTimeStamp(), frames * kFrameMs * 1000LL);
}

INSTANTIATE_TEST_SUITE_P(Feed, CallingOrders,
                         testing::Values(CallingOrder{"LongerAudioOneThread", 20, 8, kOneThread},
                                         CallingOrder{"LongerAudioThreadPerStream", 20, 8, kThreadPerStream},
                                         CallingOrder{"LongerVideoOneThread", 8, 20, kOneThread},
                                         CallingOrder{"LongerVideoThreadPerStream", 8, 20, kThreadPerStream},
                                         CallingOrder{"EightThreadsPerStream", 12, 12, kEightThreadsPerStream},
                                         CallingOrder{"LongerAudioVideoWaitingForRoom", 20, 8, kVideoWaitingForRoom},
                                         CallingOrder{"LongerVideoWaitingForRoom", 8, 20, kVideoWaitingForRoom},
                                         CallingOrder{"OnlyAudioIntoAnEncodeWithVideo", 8, 0, kOneThread},
                                         CallingOrder{"OnlyVideoIntoAnEncodeWithAudio", 0, 8, kOneThread}),
                         [](const testing::TestParamInfo<CallingOrder>& info) { return std::string(info.param.name); });

}  // namespace
