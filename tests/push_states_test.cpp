/* SPDX-License-Identifier: LGPL-2.1-or-later */
// What a push returns in each state of an encode, against the recording test
// SDK: refused at once (0) whenever no writer of this object's encode will
// take it, so that no host thread waits for room that nobody makes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "feed/packet_queue.h"
#include "platform/platform.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;

struct PushState {
    const char* name;
    // Brings the encoder into the state; the traces see what it wrote.
    std::function<void(CVantrope&, TraceRecorder&)> enter;
    int audio;  // what an audio push returns
    int video;  // what a video push returns
};

class PushStates : public fakesdk::WholeEncodeTest, public testing::WithParamInterface<PushState> {
protected:
    PushStates() : WholeEncodeTest(kWidth, kHeight) {}

    // Runs `push` on a thread of its own and gives its result. For a push
    // that should be refused, its queue is first filled over the limit
    // (under its lock: a writer may still take from it), so that a push that
    // queued would wait: it must return at once, adding nothing. One
    // still waiting after a generous deadline is released with Stop.
    int Push(PacketQueue* queue, VtLock* lock, std::uint32_t limit, int expected, std::function<int()> push) {
        const unsigned char byte = 0;
        while (expected == 0 && queue->Count() <= limit) {
            platform::EnterLock(lock);
            queue->Append(CreatePacket(&byte, 1));
            platform::LeaveLock(lock);
        }
        const std::uint32_t before = queue->Count();
        std::future<int> result = std::async(std::launch::async, push);
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the push waits for room that nobody makes";
            encoder_.Stop();
        }
        const int taken = result.get();
        if (expected == 0) {
            EXPECT_LE(queue->Count(), before) << "nothing queued";
        }
        return taken;
    }
};

// A refusal ends nothing (unlike an empty buffer, it raises no stop), and a
// refused frame is not counted: only a frame that is taken gets a number.
TEST_P(PushStates, ReturnAtOnceWithoutQueuing) {
    const PushState& state = GetParam();
    TraceRecorder traces;
    state.enter(encoder_, traces);
    const std::vector<unsigned char> block(4096, 1);
    const std::vector<unsigned char> frame(kHeight * kStride, 2);
    CVantropeInternals in(encoder_);
    const int stop = Read(in.stop());
    const long long frames = Read(in.video_frames());
    EXPECT_EQ(Push(g_audio_queue, in.audio_lock(), 50, state.audio,
                   [&] { return encoder_.PushAudioData(block.data(), 4096, 2, 44100); }),
              state.audio);
    EXPECT_EQ(Push(g_video_queue, in.video_lock(), 10, state.video,
                   [&] { return encoder_.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()); }),
              state.video);
    EXPECT_EQ(Read(in.stop()), stop) << "no push raises stop";
    EXPECT_EQ(Read(in.video_frames()), frames + state.video) << "only a taken frame is counted";
}

bool WaitDone(CVantrope& encoder) {
    return PollUntil([&] { return encoder.DetectEncodeDone() == 1; });
}

INSTANTIATE_TEST_SUITE_P(
    Producers, PushStates,
    testing::Values(PushState{"BeforeEncode", [](CVantrope&, TraceRecorder&) {}, 0, 0},
                    PushState{"BeforeEncodeAfterStop", [](CVantrope& e, TraceRecorder&) { e.Stop(); }, 0, 0},
                    PushState{"AfterAFailedStart",
                              [](CVantrope& e, TraceRecorder&) {
                                  FakeSdkFailCall("EncodingJob.Commit", 1, -5);
                                  ASSERT_EQ(e.Encode(1, nullptr), 0);
                              },
                              0, 0},
                    PushState{"AudioOfAVideoOnlyEncode",
                              [](CVantrope& e, TraceRecorder&) { ASSERT_EQ(e.Encode(0, nullptr), 1); }, 0, 1},
                    PushState{"AudioFlushedDuringTheEncode",
                              [](CVantrope& e, TraceRecorder&) {
                                  ASSERT_EQ(e.Encode(1, nullptr), 1);
                                  e.FlushAudio();
                              },
                              0, 1},
                    // A flush before Encode stays in force: that stream ends at once, its
                    // pushes are refused, and Encode says so.
                    PushState{"VideoFlushedBeforeEncode",
                              [](CVantrope& e, TraceRecorder& traces) {
                                  e.FlushVideo();
                                  ASSERT_EQ(e.Encode(1, nullptr), 1);
                                  EXPECT_TRUE(traces.Contains(
                                      "Encode: video was flushed before Encode, its stream ends at once"));
                              },
                              1, 0},
                    PushState{"AfterTheEncodeEnded",
                              [](CVantrope& e, TraceRecorder&) {
                                  ASSERT_EQ(e.Encode(1, nullptr), 1);
                                  e.FlushVideo();
                                  e.FlushAudio();
                                  ASSERT_TRUE(WaitDone(e));
                              },
                              0, 0},
                    // The encode stays started and no stream is flushed: the pushes are
                    // refused because the encode no longer runs.
                    PushState{"AfterAWriterFailure",
                              [](CVantrope& e, TraceRecorder&) {
                                  FakeSdkFailCall("VideoPin.EncodeSample", 1, -5);
                                  ASSERT_EQ(e.Encode(1, nullptr), 1);
                                  const std::vector<unsigned char> frame(kHeight * kStride, 2);
                                  ASSERT_EQ(e.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 1);
                                  ASSERT_TRUE(WaitDone(e));
                              },
                              0, 0},
                    // Stop drops pushes: taken (1), nothing queued.
                    PushState{"AfterStop",
                              [](CVantrope& e, TraceRecorder&) {
                                  ASSERT_EQ(e.Encode(1, nullptr), 1);
                                  e.Stop();
                              },
                              1, 1}),
    [](const testing::TestParamInfo<PushState>& info) { return std::string(info.param.name); });

}  // namespace
