/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Encode and whole encodes against the recording test SDK: the start-up
// sequence, its failures, and that nothing stays loaded or alive afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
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

// With a stride of 64 bytes a whole frame is 8 * 64 = 512 bytes, which keeps even the
// hundred-frame tests cheap.
constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;

// The encoder sits in a unique_ptr so that a test can destroy it halfway through and then inspect
// what the fake SDK recorded. TearDown copes with that, since resetting an empty pointer does
// nothing.
class EncodeTest : public testing::Test {
protected:
    void SetUp() override {
        encoder_ = std::make_unique<CVantrope>();
        fakesdk::StartAfresh(*encoder_, kWidth, kHeight);
    }
    void TearDown() override {
        // The encoder goes before the queues are emptied. The queues belong to the process and not
        // to the encoder, so packets left in them would otherwise reach the next test.
        encoder_.reset();
        fakesdk::EmptyQueues();
    }
    void PushFrames(int count) {
        const std::vector<unsigned char> frame(kHeight * kStride, 0x40);
        for (int i = 0; i < count; ++i) {
            // A failed ASSERT returns from this helper only: the remaining frames are skipped, but
            // the calling test carries on.
            ASSERT_EQ(encoder_->PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 1);
        }
    }
    // At 44100 Hz with two channels, the expected times in these tests work out at 176400 bytes a
    // second. The default 4096-byte block therefore lasts about 23.2 ms, and 7056 bytes last
    // exactly 40 ms.
    void PushAudio(int blocks, int bytes = 4096) {
        const std::vector<unsigned char> block(bytes, 0x11);
        for (int i = 0; i < blocks; ++i) {
            ASSERT_EQ(encoder_->PushAudioData(block.data(), bytes, 2, 44100), 1);
        }
    }
    // After a clean encode the SDK is already unloaded once this returns true; the tests call
    // ExpectNothingHeld next without destroying the encoder.
    bool Done() {
        return PollUntil([&] { return encoder_->DetectEncodeDone() == 1; });
    }
    // The SDK is unloaded and none of its objects is held.
    static void ExpectNothingHeld() {
        EXPECT_EQ(FakeSdkModuleLoaded(), 0);
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
    }
    // Dereferences encoder_, so it must not be called after a test has reset the pointer.
    CVantropeInternals In() { return CVantropeInternals(*encoder_); }

    std::unique_ptr<CVantrope> encoder_;
};

TEST_F(EncodeTest, AWholeEncodeReachesTheSdkAndLeavesNothingBehind) {
    TraceRecorder traces;
    ASSERT_EQ(encoder_->Encode(7, nullptr), 1);
    EXPECT_NE(In().audio_thread(), nullptr) << "any nonzero value turns audio on";
    EXPECT_EQ(encoder_->DetectEncodeDone(), 0);
    PushFrames(10);
    PushAudio(20);
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    ASSERT_TRUE(Done());
    // Each stream gets one end-of-stream sample on top of what was pushed: 10 + 1 for video, 20 +
    // 1 for audio. The last indexes read below are therefore 10 and 20.
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 11);
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_AUDIO_PIN), 21);
    FakeSample last{};
    ASSERT_TRUE(FakeSdkSample(FAKESDK_VIDEO_PIN, 10, &last));
    EXPECT_EQ(last.flags, 4u);
    // Ten frames of 40 ms each were pushed, so the closing sample starts where the tenth frame
    // ends, at 400 ms.
    EXPECT_EQ(last.start_ms, 400);
    ASSERT_TRUE(FakeSdkSample(FAKESDK_AUDIO_PIN, 20, &last));
    EXPECT_EQ(last.start_ms, 464) << "20 blocks of 4096 bytes are 464.4 ms";
    // This is the video position of 400 ms times 1000, not the audio position of 464 ms.
    EXPECT_EQ(encoder_->GetEncodedTimeStamp(), 400000);
    EXPECT_TRUE(traces.Contains("ThreadWriteVideoPacket OUT"));
    EXPECT_EQ(encoder_->GetLastError(), 0u);
    ExpectNothingHeld();
}

TEST_F(EncodeTest, VideoOnlyStartsOneWriterAndNoAudioPin) {
    ASSERT_EQ(encoder_->Encode(0, nullptr), 1);
    EXPECT_EQ(In().audio_thread(), nullptr);
    EXPECT_EQ(In().audio_pin(), nullptr);
    PushFrames(3);
    encoder_->FlushVideo();
    // FlushAudio is not called in this test: without an audio writer, flushing video alone has to
    // be enough to finish.
    ASSERT_TRUE(Done());
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_AUDIO_PIN), 0);
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 4);
    ExpectNothingHeld();
}

TEST_F(EncodeTest, LeftoverPacketsAndStopFromBeforeEncodeAreUndone) {
    // A stopped encode leaves its queued packets in the process's queues: the
    // next Encode frees them. Pushes before Encode are refused (push_states_test).
    const unsigned char byte = 0;
    // The packets are appended straight to the global queues because the push methods would refuse
    // them before Encode.
    g_video_queue->Append(CreatePacket(&byte, 1));
    g_audio_queue->Append(CreatePacket(&byte, 1));
    encoder_->Stop();
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    EXPECT_EQ(In().stop(), 0);
    EXPECT_EQ(g_video_queue->Count(), 0u);
    EXPECT_EQ(g_audio_queue->Count(), 0u);
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    ASSERT_TRUE(Done());
    // Had the leftover video packet survived, it would have been written too and the count would
    // be 2.
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 1) << "only the end-of-stream sample";
}

struct StartFailure {
    const char* name;
    // The text may break off inside the call, as in "JobFactory.Create(LogSystem", which has no
    // closing parenthesis.
    const char* failing_call;
    int result;  // what Encode returns
    // With 0 the test does not look at GetLastError at all, so such a row says nothing about the
    // code that is left.
    unsigned int code;
    const char* trace;  // "" for none
};

class StartFailures : public EncodeTest, public testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailures, ReturnTheirResultStartNoThreadAndGiveEverythingUp) {
    const StartFailure& c = GetParam();
    // The named call is made to return -5. A failing set-up step turns that into a result of 0
    // from Encode, while a failing job start or sample allocator hands the -5 through, which is
    // why c.result differs between rows.
    FakeSdkFailCall(c.failing_call, 1, -5);
    TraceRecorder traces;
    EXPECT_EQ(encoder_->Encode(1, nullptr), c.result);
    if (c.code != 0) {
        EXPECT_EQ(encoder_->GetLastError(), c.code);
    }
    if (*c.trace != 0) {
        EXPECT_EQ(traces.CountOf(c.trace), 1u);
    }
    // Only the failing step may leave its trace: any other message would mean that Encode went on
    // after the failure or blamed the wrong step. Where c.trace is empty, none of the nine may
    // appear.
    for (const char* step : {"SetupDLLPaths failed!", "InitializeLogSystem failed!", "CreateJob failed!",
                             "SetupInput failed!", "SetupPrefilters failed!", "SetupDestination failed!",
                             "SetupMediaProfile failed!", "SetupAudiences failed!", "SetupJob failed!"}) {
        if (std::string(step) != c.trace) {
            EXPECT_FALSE(traces.Contains(step)) << step;
        }
    }
    EXPECT_EQ(In().video_thread(), nullptr);
    EXPECT_EQ(In().audio_thread(), nullptr);
    // A failed start has to read as done, or a host that polls DetectEncodeDone would wait for an
    // encode that never began.
    EXPECT_EQ(encoder_->DetectEncodeDone(), 1);
    // What the earlier steps built is given up at once: nothing waits for the destructor.
    ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(
    Encode, StartFailures,
    testing::Values(StartFailure{"SetupDLLPaths", "Module.HXTCreateJobFactory", 0, 0, "SetupDLLPaths failed!"},
                    StartFailure{"InitializeLogSystem", "JobFactory.Create(LogSystem", 0, 0,
                                 "InitializeLogSystem failed!"},
                    StartFailure{"CreateJob", "JobFactory.Create(EncodingJob", 0, 0, "CreateJob failed!"},
                    StartFailure{"SetupInput", "AudioPinFormat.SetRate", 0, 0x1aeb003, "SetupInput failed!"},
                    StartFailure{"SetupPrefilters", "Prefilter.SetDouble", 0, 0x29eb003, "SetupPrefilters failed!"},
                    StartFailure{"SetupDestination", "OutputProfile.AddDestination", 0, 0, "SetupDestination failed!"},
                    StartFailure{"SetupMediaProfile", "MediaProfile.SetString(videoMode", 0, 0x318b003,
                                 "SetupMediaProfile failed!"},
                    StartFailure{"SetupAudiences", "MediaProfile.AddAudience", 0, 0x381b003, "SetupAudiences failed!"},
                    StartFailure{"SetupJob", "EncodingJob.Commit", 0, 0x3f1b003, "SetupJob failed!"},
                    StartFailure{"JobStart", "EncodingJob.Start", -5, 0x531b003, ""},
                    StartFailure{"Allocator", "JobFactory.Create(SampleAllocator", -5, 0x53fb003, ""}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// SetVideoFps keeps any rate; Encode refuses the ones it cannot use.
TEST_F(EncodeTest, AnUnusableFrameRateIsRefusedBeforeTheSdkIsLoaded) {
    for (float fps : {0.0f, -1.5f}) {
        SCOPED_TRACE(fps);
        // A new encoder for each rate ensures that the error code checked below comes from this
        // round and is not left over from the one before.
        encoder_ = std::make_unique<CVantrope>();
        fakesdk::StartAfresh(*encoder_, kWidth, kHeight);
        encoder_->SetVideoFps(fps);
        EXPECT_EQ(encoder_->Encode(1, nullptr), 0);
        EXPECT_EQ(encoder_->GetLastError(), 0x52ab003u);
        // No SDK call is recorded, not even those of the first set-up step, so the rate is checked
        // ahead of all of them.
        EXPECT_EQ(FakeSdkCallCount(), 0);
        EXPECT_EQ(encoder_->DetectEncodeDone(), 1);
    }
}

TEST_F(EncodeTest, EncodeWaitsForTheStartedEvent) {
    // The started event comes 50 ms late, so an Encode that did not wait for it would create the
    // allocator first and reverse the two log positions compared below.
    FakeSdkSetEventDelayMs(50, -1);
    ASSERT_EQ(encoder_->Encode(0, nullptr), 1);
    const int started = FakeSdkFindCall("EventSink.OnEvent(0)", 0);
    const int allocator = FakeSdkFindCall("JobFactory.Create(SampleAllocator)", 0);
    // A call that was not found has position -1, which would pass the comparison below as
    // "earlier". A missing allocator needs no check of its own: its -1 already fails that
    // comparison.
    ASSERT_GE(started, 0);
    EXPECT_LT(started, allocator) << "the allocator is created only once the job has started";
    encoder_->FlushVideo();
    ASSERT_TRUE(Done());
}

TEST_F(EncodeTest, AWriterFailureLeavesTheTeardownToTheDestructor) {
    FakeSdkFailCall("VideoPin.EncodeSample", 2, -9);
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    PushFrames(3);
    PushAudio(2);
    // Nothing is flushed in this test, so the failure alone has to end the run. The fields are
    // polled because a writer thread changes them at its own time.
    ASSERT_TRUE(PollUntil([&] { return Read(In().running()) == 0; }));
    ASSERT_TRUE(Done());
    EXPECT_EQ(encoder_->GetLastError(), 0x5beb003u);
    EXPECT_EQ(FakeSdkModuleLoaded(), 1) << "the audio writer may still be ending";
    // The destructor does the unloading that DetectEncodeDone left undone, so the check for held
    // objects is valid only after this line.
    encoder_.reset();
    ExpectNothingHeld();
}

TEST_F(EncodeTest, DestroyingMidEncodeFinishesTheStreamFirst) {
    TraceRecorder traces;
    // Slow samples make it likely that packets are still queued when the encoder is destroyed.
    // Neither stream is flushed here, so the destructor itself has to bring about the
    // end-of-stream sample.
    FakeSdkSetEncodeDelayMs(2);
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    PushFrames(8);
    PushAudio(8);
    encoder_.reset();
    EXPECT_TRUE(traces.Contains("ThreadWriteVideoPacket OUT"));
    FakeSample last{};
    // The last sample is found through the count, because this test does not fix how many of the
    // eight frames get written.
    ASSERT_TRUE(FakeSdkSample(FAKESDK_VIDEO_PIN, FakeSdkSampleCount(FAKESDK_VIDEO_PIN) - 1, &last));
    EXPECT_EQ(last.flags, 4u) << "the file is ended, not cut off";
    ExpectNothingHeld();
}

TEST_F(EncodeTest, StreamsStayInStepUnderLoad) {
    // A slow SDK, both streams pushed from their own threads as a capture host does.
    FakeSdkSetEncodeDelayMs(1);
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    // Each thread flushes its own stream as soon as its pushes are over. Video brings 100 frames
    // of 40 ms, or 4000 ms, and audio 120 blocks of 40 ms, or 4800 ms, so audio runs on alone at
    // the end.
    std::thread video([&] {
        PushFrames(100);
        encoder_->FlushVideo();
    });
    std::thread audio([&] {
        PushAudio(120, 7056);
        encoder_->FlushAudio();
    });  // 40 ms blocks
    video.join();
    audio.join();
    ASSERT_TRUE(Done());
    ASSERT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 101);
    ASSERT_EQ(FakeSdkSampleCount(FAKESDK_AUDIO_PIN), 121);
    // Replaying the hand-overs in the order they were logged, neither stream
    // ran far ahead of the other while both were fed. Each stream runs alone
    // until the other's first sample is accepted (whichever thread starts
    // first), and again at the end once the other is flushed and dry; so the
    // check starts once the two time lines have met and stops before the end.
    // A decision taken while the other stream's sample was in flight may let
    // one more sample through.
    long long video_end = 0, audio_end = 0;
    bool in_step = false;
    // It is called before the new sample's end is stored, so it judges the lead a stream had when
    // it was given another sample. With video at 400 ms and audio at 320 ms the lead is exactly 80
    // and passes, although that sample then takes video to 440. Once in_step is set it stays set,
    // so a later drift is reported and does not switch the check off.
    auto check = [&](long long ahead, long long behind, const std::string& call) {
        in_step = in_step || (video_end > 0 && audio_end > 0 && std::llabs(video_end - audio_end) <= 80);
        if (in_step && audio_end < 3000 && video_end < 3000) {
            EXPECT_LE(ahead, behind + 80) << call;
        }
    };
    for (const std::string& call : fakesdk::Calls()) {
        long long start = 0, end = 0;
        unsigned int flags = 0;
        // The suppressed %*u is not counted, so a full match yields 3. The end-of-stream sample
        // carries flags 4 and is skipped, which keeps it from moving the time line.
        if (std::sscanf(call.c_str(), "VideoPin.EncodeSample(bytes=%*u,start=%lld,end=%lld,flags=%u)", &start, &end,
                        &flags) == 3 &&
            flags == 0) {
            check(video_end, audio_end, call);
            video_end = end;
        } else if (std::sscanf(call.c_str(), "AudioPin.EncodeSample(bytes=%*u,start=%lld,end=%lld,flags=%u)", &start,
                               &end, &flags) == 3 &&
                   flags == 0) {
            check(audio_end, video_end, call);
            audio_end = end;
        }
    }
    // Without this the test would pass even if the lines had never met and no lead had been
    // checked.
    EXPECT_TRUE(in_step) << "the two time lines met";
    EXPECT_EQ(video_end, 4000);
    EXPECT_EQ(audio_end, 4800);
    ExpectNothingHeld();
}

}  // namespace

namespace {

// Encodes one after another, each ended a different way at a moment drawn
// from a seeded generator, with both streams pushed from their own threads:
// no hang, no leak, nothing left loaded, every push accounted for.
TEST(EncodeStress, EncodesEndedEveryWayLeaveNothingBehind) {
    enum Ending { kFlush, kStop, kDestroy, kEmptyPush, kWriterFailure };
    std::mt19937 random(20261222);
    for (int round = 0; round < 20; ++round) {
        // Twenty rounds over five endings give each ending four turns. The fixed seed repeats the
        // same draws on every run, though the threads may still interleave differently.
        const Ending ending = static_cast<Ending>(round % 5);
        const int frames = std::uniform_int_distribution<int>(3, 30)(random);
        // Zero is possible, in which case the ending may come before the first frame is pushed.
        const int end_after = std::uniform_int_distribution<int>(0, frames)(random);
        FakeSdkReset();
        if (ending == kWriterFailure) {
            const char* pin = random() % 2 == 0 ? "AudioPin.EncodeSample" : "VideoPin.EncodeSample";
            FakeSdkFailCall(pin, std::uniform_int_distribution<int>(1, 6)(random), -3);
        }
        FakeSdkSetEncodeDelayMs(static_cast<int>(random() % 2));
        auto encoder = std::make_unique<CVantrope>();
        encoder->SetVideoSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
        ASSERT_EQ(encoder->Encode(1, nullptr), 1) << round;
        std::atomic<int> frames_pushed{0};
        std::thread video([&] {
            const std::vector<unsigned char> frame(kHeight * kStride, 1);
            for (int i = 0; i < frames; ++i, ++frames_pushed) {
                if (encoder->PushVideoRGBData(kWidth, kHeight, kStride, frame.data()) != 1) break;
            }
            // Set even when a refused push has broken the loop. As end_after is at most frames,
            // the wait below is then sure to be met and cannot hang on an encode that ended early.
            frames_pushed = frames;
        });
        std::thread audio([&] {
            const std::vector<unsigned char> block(3528, 2);  // 20 ms
            for (int i = 0; i < frames * 2; ++i) {
                if (encoder->PushAudioData(block.data(), 3528, 2, 44100) != 1) break;
            }
        });
        ASSERT_TRUE(PollUntil([&] { return frames_pushed >= end_after; }));
        // Only two endings need a call here. A writer failure was armed before Encode, and
        // flushing and destroying happen further down.
        switch (ending) {
            case kStop:
                encoder->Stop();
                break;
            case kEmptyPush:
                encoder->PushAudioData(nullptr, 0, 2, 44100);
                break;
            case kFlush:
            case kDestroy:
            case kWriterFailure:
                break;
        }
        // Both threads use the encoder through a plain reference, so they must be finished before
        // any path reaches encoder.reset().
        video.join();
        audio.join();
        // The kDestroy rounds skip both the flushes and the wait, so the destructor meets an
        // encode that nobody has ended. The other endings are flushed as well, even after Stop or
        // a failure, and must still report done.
        if (ending != kDestroy) {
            encoder->FlushVideo();
            encoder->FlushAudio();
            ASSERT_TRUE(PollUntil([&] { return encoder->DetectEncodeDone() == 1; })) << round;
            fakesdk::ExpectEveryPushAccountedFor(*encoder, "round " + std::to_string(round));
        }
        encoder.reset();
        EXPECT_EQ(FakeSdkModuleLoaded(), 0) << round;
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0) << round;
        fakesdk::EmptyQueues();
    }
}

}  // namespace
