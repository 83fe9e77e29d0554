/* SPDX-License-Identifier: LGPL-2.1-or-later */
// A whole encode against the recording test SDK: Encode, the two writers,
// the end of stream, the finished event and Shutdown. Shows how Encode and
// writer tests use the test SDK's samples and events.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

namespace {

using namespace fakesdk;

// 32-bit FNV-1a: a byte is xored in before the multiplication, and the unsigned product wraps
// modulo 2^32. An empty vector gives the start value 2166136261. The checks below compare the
// result with the checksum the test SDK recorded, so both sides have to use this same order and
// these constants.
std::uint32_t Fnv1a(const std::vector<unsigned char>& bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// Polls up to 1000 times with a 10 ms sleep after a poll that does not give 1, so it gives up
// after about ten seconds. False therefore means a timeout, which the callers turn into a failed
// assertion instead of a hanging test.
bool WaitDone(CVantrope& encoder) {
    for (int i = 0; i < 1000; ++i) {
        if (encoder.DetectEncodeDone() == 1) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SdkFakeEncode : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSdkReset();
        // Checked after the reset, so an object or a loaded library left behind by an earlier test
        // is reported here and not in the counts at the end of this one.
        ASSERT_EQ(FakeSdkLiveObjects(nullptr), 0);
        ASSERT_EQ(FakeSdkModuleLoaded(), 0);
    }
    void TearDown() override { FakeSdkReset(); }
};

TEST_F(SdkFakeEncode, AudioAndVideoReachTheirPinsAndEverythingIsGivenUp) {
    // Declared before the encoder, so it outlives it and is still there while the encoder is
    // destroyed.
    TraceRecorder traces;
    CVantrope encoder;
    encoder.SetOutputPath(Wide("out.rm").c_str());
    encoder.SetVideoSize(4, 2);
    ASSERT_EQ(encoder.Encode(1, nullptr), 1);
    EXPECT_EQ(FakeSdkModuleLoaded(), 1);
    EXPECT_GE(FakeSdkFindCall("EncodingJob.Start(0)", 0), 0);
    EXPECT_GE(FakeSdkFindCall("JobFactory.Create(SampleAllocator)", 0), 0);

    // 32 bytes for a picture of 4 by 2. The size check below expects a sample to carry all of
    // them, so a smaller buffer would be read past its end.
    std::vector<unsigned char> frame(4 * 4 * 2);
    // The largest value is 31 * 7 = 217, so nothing wraps and the 32 bytes all differ. A shifted
    // or shortened copy then changes the checksum.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> block(4096, 0x11);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(encoder.PushVideoRGBData(4, 2, 16, frame.data()), 1);
        EXPECT_EQ(encoder.PushAudioData(block.data(), static_cast<int>(block.size()), 2, 44100), 1);
    }
    // Both streams are ended before the wait. Each flush accounts for one sample beyond the three
    // pushed, hence the counts of 4 below.
    encoder.FlushVideo();
    encoder.FlushAudio();
    ASSERT_TRUE(WaitDone(encoder));

    // Three frames of 40 ms and their end of stream, 50 ms long, flags 4.
    ASSERT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 4);
    FakeSample sample{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(FakeSdkSample(FAKESDK_VIDEO_PIN, i, &sample), 1);
        EXPECT_EQ(sample.size, frame.size());
        // Start and end run 0 to 40, 40 to 80 and 80 to 120, without a gap between frames.
        EXPECT_EQ(sample.start_ms, 40 * i);
        EXPECT_EQ(sample.end_ms, 40 * (i + 1));
        EXPECT_EQ(sample.flags, 0u);
        EXPECT_EQ(sample.checksum, Fnv1a(frame)) << "the frame's bytes, copied";
    }
    ASSERT_EQ(FakeSdkSample(FAKESDK_VIDEO_PIN, 3, &sample), 1);
    EXPECT_EQ(sample.size, 0u);
    EXPECT_EQ(sample.flags, 4u);
    EXPECT_EQ(sample.start_ms, 120);
    EXPECT_EQ(sample.end_ms, 170);

    // Three audio blocks and the audio end of stream.
    ASSERT_EQ(FakeSdkSampleCount(FAKESDK_AUDIO_PIN), 4);
    ASSERT_EQ(FakeSdkSample(FAKESDK_AUDIO_PIN, 0, &sample), 1);
    EXPECT_EQ(sample.size, 4096u);
    EXPECT_EQ(sample.checksum, Fnv1a(block));
    // The end of 23 fits two channels of 16-bit samples: 4096 / 4 = 1024 sample frames, and 1024 *
    // 1000 / 44100 = 23.2, cut to whole milliseconds.
    EXPECT_GE(FakeSdkFindCall("AudioPin.EncodeSample(bytes=4096,start=0,end=23,flags=0)", 0), 0);

    EXPECT_TRUE(traces.Contains("CSampleEventSink......<><><><<><>eEventEncodingFinished"));
    EXPECT_TRUE(traces.Contains("Shutdown......out"));
    // The encoder is still in scope here, so it is the end of the encode, not the destructor, that
    // gave up the objects and unloaded the library.
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

TEST_F(SdkFakeEncode, AFailingStartReturnsTheSdksStatus) {
    CVantrope encoder;
    // Has to be set before Encode, which makes the call itself. The status has its top bit set, so
    // it is negative as an int and counts as a failure.
    FakeSdkFailCall("EncodingJob.Start", 1, static_cast<int32_t>(0x80097777u));
    EXPECT_EQ(encoder.Encode(0, nullptr), static_cast<int>(0x80097777u));
    EXPECT_EQ(encoder.GetLastError(), 0x531b003u);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

TEST_F(SdkFakeEncode, AStartedEventThatComesLateIsWaitedFor) {
    FakeSdkSetEventDelayMs(50, 0);
    CVantrope encoder;
    encoder.SetVideoSize(2, 2);
    ASSERT_EQ(encoder.Encode(0, nullptr), 1);
    // No sample was pushed, so stopping alone has to bring the encode to its end.
    encoder.Stop();
    ASSERT_TRUE(WaitDone(encoder));
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

}  // namespace
