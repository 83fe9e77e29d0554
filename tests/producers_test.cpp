/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The producers during an encode (no writer takes the packets here): format
// refusals, back-pressure, the copy and the frame counter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "feed/packet_queue.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

// Pushes audio and video into an encoder that is made to accept them without a running encode,
// then looks at the results, the queues, the stop flag and the frame counter. The packet queues
// are globals shared by the tests, so the fixture empties them before and after each one. Nothing
// drains them here: a test makes room itself, or ends a wait by a flush, by Stop or by clearing
// the running flag. Pushes expected to wait run on threads of their own, and a trace or the frame
// counter tells the test when they have begun.
class ProducerTest : public testing::Test {
protected:
    void SetUp() override {
        g_audio_queue->RemoveAll();
        g_video_queue->RemoveAll();
        in.TakePushesAsEncoding();
    }
    void TearDown() override {
        g_audio_queue->RemoveAll();
        g_video_queue->RemoveAll();
    }
    // Appends one-byte packets, since back-pressure depends on the number of packets and not on
    // their size. The tests call it before they start a pushing thread.
    static void FillQueue(PacketQueue* queue, int packets) {
        const unsigned char byte = 0;
        for (int i = 0; i < packets; ++i) {
            queue->Append(CreatePacket(&byte, 1));
        }
    }

    // The result of a push running on another thread; one still waiting
    // after a generous deadline is released with Stop and counts as a hang.
    int ResultOf(std::future<int>& push) {
        if (push.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the push still waits";
            encoder.Stop();
        }
        // After Stop a waiting push is expected to return, so get() can collect its result and the
        // test reports a failure instead of hanging.
        return push.get();
    }

    // The encoder is declared before in, which is built from it: members are initialised in order
    // of declaration.
    CVantrope encoder;
    CVantropeInternals in{encoder};
    std::vector<unsigned char> block = std::vector<unsigned char>(4096, 7);
};

// Arguments of one refused audio push. raises_stop is the stop flag expected afterwards: 1 for a
// null or zero-length buffer, 0 for a format or a negative size that is merely refused.
struct AudioRefusal {
    const char* name;
    bool null_data;
    int size;
    int channels;
    int rate;
    int raises_stop;
};

class AudioRefusals : public ProducerTest, public testing::WithParamInterface<AudioRefusal> {};

TEST_P(AudioRefusals, RefuseWithTheirTraceAndQueueNothing) {
    const AudioRefusal& c = GetParam();
    TraceRecorder traces;
    const int result = encoder.PushAudioData(c.null_data ? nullptr : block.data(), c.size, c.channels, c.rate);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(in.stop(), c.raises_stop);
    EXPECT_EQ(g_audio_queue->Count(), 0u);
    // Exactly one trace is expected, with the arguments as they were passed. The Mono row gives
    // "PushAudioData IN size:4096 nChannel:1 nSamples:44100".
    EXPECT_EQ(traces.Texts(), std::vector<std::string>{"PushAudioData IN size:" + std::to_string(c.size) +
                                                       " nChannel:" + std::to_string(c.channels) +
                                                       " nSamples:" + std::to_string(c.rate)});
}

INSTANTIATE_TEST_SUITE_P(Producers, AudioRefusals,
                         testing::Values(AudioRefusal{"NullBuffer", true, 4096, 2, 44100, 1},
                                         AudioRefusal{"ZeroBytes", false, 0, 2, 44100, 1},
                                         AudioRefusal{"Mono", false, 4096, 1, 44100, 0},
                                         AudioRefusal{"OtherRate", false, 4096, 2, 48000, 0},
                                         AudioRefusal{"NegativeBytes", false, -4096, 2, 44100, 0}),
                         [](const testing::TestParamInfo<AudioRefusal>& info) { return std::string(info.param.name); });

// The empty audio buffer raises stop for the whole encoder, so the later video push is dropped as
// well. Dropped pushes return 1, unlike refused ones, and a host that looks only at the result
// sees them as taken.
TEST_F(ProducerTest, AfterAnEmptyBufferValidPushesAreTakenButNotQueued) {
    EXPECT_EQ(encoder.PushAudioData(nullptr, 4096, 2, 44100), 0);
    EXPECT_EQ(encoder.PushAudioData(block.data(), 4096, 2, 44100), 1);
    const std::vector<unsigned char> frame(16 * 16 * 4);
    EXPECT_EQ(encoder.PushVideoRGBData(16, 16, 64, frame.data()), 1);
    EXPECT_EQ(g_audio_queue->Count(), 0u);
    EXPECT_EQ(g_video_queue->Count(), 0u);
    EXPECT_EQ(in.video_frames(), 1) << "the dropped frame is still counted";
}

// Arguments of one refused video push. An empty size, stride or buffer raises stop; a stride too
// small for the width or a total that is too large does not.
struct VideoRefusal {
    const char* name;
    unsigned int width, height, stride;
    bool null_data;
    int raises_stop;
};

class VideoRefusals : public ProducerTest, public testing::WithParamInterface<VideoRefusal> {};

TEST_P(VideoRefusals, AreNotCountedAndQueueNothing) {
    const VideoRefusal& c = GetParam();
    // The buffer is far smaller than what the arguments claim: a refused frame is never read.
    std::vector<unsigned char> tiny(16);
    EXPECT_EQ(encoder.PushVideoRGBData(c.width, c.height, c.stride, c.null_data ? nullptr : tiny.data()), 0);
    EXPECT_EQ(in.stop(), c.raises_stop);
    EXPECT_EQ(in.video_frames(), 0);
    EXPECT_EQ(g_video_queue->Count(), 0u);
}

// The last three rows sit on size rules. 65536 rows of 262144 bytes are 2^34 bytes, which would
// wrap to 0 in 32 bits. A width of 10 needs 40 bytes a row, so 39 is one short, and 640 pixels
// need 2560, so the 1920 of three-byte pixels is refused.
INSTANTIATE_TEST_SUITE_P(Producers, VideoRefusals,
                         testing::Values(VideoRefusal{"ZeroWidth", 0, 4, 48, false, 1},
                                         VideoRefusal{"ZeroHeight", 10, 0, 48, false, 1},
                                         VideoRefusal{"ZeroStride", 10, 4, 0, false, 1},
                                         VideoRefusal{"NullBuffer", 10, 4, 48, true, 1},
                                         VideoRefusal{"SizeBeyond32Bits", 65536, 65536, 65536 * 4, false, 0},
                                         VideoRefusal{"StrideBelowFourTimesWidth", 10, 4, 39, false, 0},
                                         VideoRefusal{"StrideOfThreeBytePixels", 640, 4, 1920, false, 0}),
                         [](const testing::TestParamInfo<VideoRefusal>& info) { return std::string(info.param.name); });

// A width of 10 uses 40 of the 48 bytes in a row, so the copy of 4 x 48 = 192 bytes includes the 8
// bytes of padding at the end of each row.
TEST_F(ProducerTest, FrameCopyIsHeightTimesStrideAndIndependentOfTheCaller) {
    std::vector<unsigned char> frame(192);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<unsigned char>(i);
    }
    ASSERT_EQ(encoder.PushVideoRGBData(10, 4, 48, frame.data()), 1);
    frame.assign(frame.size(), 0xEE);  // the host reuses its buffer
    PacketBuffer* packet = g_video_queue->TakeFront();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->size, 192u);
    for (std::uint32_t i = 0; i < packet->size; ++i) {
        ASSERT_EQ(packet->data[i], static_cast<unsigned char>(i));
    }
    // A packet taken from the queue belongs to the taker, who must free it.
    FreePacket(packet);
    EXPECT_EQ(in.video_frames(), 1);
}

TEST_F(ProducerTest, AudioBackPressureStartsAboveFiftyAndEndsOnRoomStopOrFailure) {
    // The limit is checked before appending: at 50 packets a push still goes through and makes 51,
    // and the next push finds 51 and waits.
    FillQueue(g_audio_queue, 50);
    EXPECT_EQ(encoder.PushAudioData(block.data(), 4096, 2, 44100), 1);
    EXPECT_EQ(g_audio_queue->Count(), 51u);

    // The recorder is created after the first push, so its count starts at zero and each later
    // push adds one text. That text is the sign that the pushing thread has entered the call.
    TraceRecorder traces;
    auto waiting = std::async(std::launch::async, [&] { return encoder.PushAudioData(block.data(), 4096, 2, 44100); });
    ASSERT_TRUE(PollUntil([&] { return traces.Texts().size() == 1; }));
    // Taking one packet brings the queue from 51 to 50, which is no longer above the limit, and
    // the waiting push fills it back to 51.
    FreePacket(g_audio_queue->TakeFront());
    EXPECT_EQ(waiting.get(), 1);
    EXPECT_EQ(g_audio_queue->Count(), 51u) << "the waiting block was appended once there was room";

    // After a writer failure nothing makes room again: the wait ends, refused.
    auto failed = std::async(std::launch::async, [&] { return encoder.PushAudioData(block.data(), 4096, 2, 44100); });
    ASSERT_TRUE(PollUntil([&] { return traces.Texts().size() == 2; }));
    Write(in.running(), 0);
    EXPECT_EQ(failed.get(), 0);
    EXPECT_EQ(g_audio_queue->Count(), 51u);

    // The running flag is set again, otherwise the next push would be refused for the earlier
    // failure and would not show what Stop does.
    Write(in.running(), 1);
    auto stopped = std::async(std::launch::async, [&] { return encoder.PushAudioData(block.data(), 4096, 2, 44100); });
    ASSERT_TRUE(PollUntil([&] { return traces.Texts().size() == 3; }));
    encoder.Stop();
    // Stop ends the wait with 1 and drops the block, while the failure above ended it with 0. The
    // queue stays at 51 in both cases.
    EXPECT_EQ(stopped.get(), 1);
    EXPECT_EQ(g_audio_queue->Count(), 51u);
}

TEST_F(ProducerTest, AWaitingPushIsRefusedOnceItsStreamIsFlushed) {
    // The writer ends a flushed stream once its queue is empty: a push that
    // went on after the flush would wait for room, or lie in the queue, for good.
    FillQueue(g_audio_queue, 51);
    // 51 and 11 packets are each one above the limit of their stream, so neither push can be
    // queued whichever thread runs first.
    FillQueue(g_video_queue, 11);
    const std::vector<unsigned char> frame(16 * 16 * 4);
    auto audio = std::async(std::launch::async, [&] { return encoder.PushAudioData(block.data(), 4096, 2, 44100); });
    auto video = std::async(std::launch::async, [&] { return encoder.PushVideoRGBData(16, 16, 64, frame.data()); });
    // The video push counts its frame before it waits, so the counter shows that it has passed the
    // entry checks. The audio push needs no such sign: it is refused whether the flush comes
    // before or during its wait.
    ASSERT_TRUE(PollUntil([&] { return Read(in.video_frames()) == 1; }));
    encoder.FlushAudio();
    encoder.FlushVideo();
    EXPECT_EQ(ResultOf(audio), 0);
    EXPECT_EQ(ResultOf(video), 0);
    EXPECT_EQ(g_audio_queue->Count(), 51u);
    EXPECT_EQ(g_video_queue->Count(), 11u);
}

TEST_F(ProducerTest, VideoBackPressureStartsAboveTenAndEndsOnStopOrFailure) {
    const std::vector<unsigned char> frame(16 * 16 * 4);
    FillQueue(g_video_queue, 10);
    EXPECT_EQ(encoder.PushVideoRGBData(16, 16, 64, frame.data()), 1);
    EXPECT_EQ(g_video_queue->Count(), 11u);

    auto failed = std::async(std::launch::async, [&] { return encoder.PushVideoRGBData(16, 16, 64, frame.data()); });
    // The frame counter serves as the signal here: the first push made it 1 and this one makes it
    // 2 before waiting. The frame stays counted although its push is then refused, which is why
    // the next wait looks for 3.
    ASSERT_TRUE(PollUntil([&] { return Read(in.video_frames()) == 2; }));
    Write(in.running(), 0);
    EXPECT_EQ(failed.get(), 0);

    Write(in.running(), 1);
    auto stopped = std::async(std::launch::async, [&] { return encoder.PushVideoRGBData(16, 16, 64, frame.data()); });
    ASSERT_TRUE(PollUntil([&] { return Read(in.video_frames()) == 3; }));
    encoder.Stop();
    EXPECT_EQ(stopped.get(), 1);
    EXPECT_EQ(g_video_queue->Count(), 11u);
}

}  // namespace
