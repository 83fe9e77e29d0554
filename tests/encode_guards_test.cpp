/* SPDX-License-Identifier: LGPL-2.1-or-later */
// What Encode refuses and where its waits end, against the recording test
// SDK: a second encode of one object, a second encoder of the process, a
// setting whose last call was refused, text that does not fit once
// converted for the SDK, and a job that never reports. Every refusal gives
// 0, a code and a trace, and leaves nothing held.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error_codes.h"
#include "fakesdk/fake_sdk_control.h"
#include "feed/packet_queue.h"
#include "platform/platform.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

// Checks that Encode refuses to start when it should and that its waits for job events end at a
// bound. A table of refusals runs through one fixture: each case prepares an encoder, then Encode
// must give 0, the expected code and the expected trace. Separate tests cover clearing a refused
// setting, two encoders competing for the process-wide feed, a job that never reports its end and
// a failed event subscription. After the encoder is destroyed, the fake SDK must be unloaded with
// no live objects.
constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;

// The tail is converted with Wide and appended after the repeated units, so the length is count
// plus the tail's length.
std::basic_string<VtChar> Repeated(VtChar unit, size_t count, const char* tail = "") {
    std::basic_string<VtChar> text(count, unit);
    return text + Wide(tail);
}

// True when the system's ANSI code page holds `text` in `bytes` bytes.
bool FitsConverted(const std::basic_string<VtChar>& text, int bytes) {
    // The buffer has exactly the stated size, and a result of 0 from ToAnsi is taken as not
    // fitting. The cases below use this to find out whether the running system can produce the
    // refusal at all.
    std::vector<char> out(static_cast<size_t>(bytes));
    return platform::ToAnsi(text.c_str(), out.data(), bytes) != 0;
}

bool WaitDone(CVantrope& encoder) {
    return PollUntil([&] { return encoder.DetectEncodeDone() == 1; });
}

// Both streams are flushed, also for an encode without audio. The assertion leaves just this
// helper: after a failed wait the calling test goes on.
void Finish(CVantrope& encoder) {
    encoder.FlushVideo();
    encoder.FlushAudio();
    ASSERT_TRUE(WaitDone(encoder));
}

// Meant for the time after the encoder's destruction; the tests put their encoders in an inner
// scope, or reset the pointer, before calling it.
void ExpectNothingHeld() {
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
}

// One way to have Encode refused. The prepare function receives a fresh encoder and brings it to
// the point where the next Encode must fail.
struct Refusal {
    const char* name;
    std::function<void(CVantrope&)> prepare;
    unsigned int code;
    const char* trace;
    bool sdk_untouched;  // refused before the SDK is loaded
};

class EncodeRefusals : public testing::TestWithParam<Refusal> {
protected:
    void SetUp() override {
        encoder_ = std::make_unique<CVantrope>();
        fakesdk::StartAfresh(*encoder_, kWidth, kHeight);
        // Shortens the wait for job events to 50 ms, so that the case whose started event never
        // comes fails quickly.
        CVantropeInternals(*encoder_).job_event_bound_ms() = 50;
    }
    void TearDown() override {
        // The AgainWhileEncoding case leaves its first encode running, and without this the wait
        // below would not see it end.
        encoder_->Stop();
        EXPECT_TRUE(WaitDone(*encoder_));
        encoder_.reset();
        ExpectNothingHeld();
    }
    std::unique_ptr<CVantrope> encoder_;
};

TEST_P(EncodeRefusals, GiveZeroTheirCodeAndTrace) {
    const Refusal& c = GetParam();
    c.prepare(*encoder_);
    // GTEST_SKIP inside a prepare lambda returns from the lambda alone, so the skip has to be
    // noticed here before Encode is tried.
    if (testing::Test::IsSkipped()) {
        return;
    }
    // Counted after prepare, because a first encode started there has already called the SDK. The
    // recorder is created at this point too, so a trace left by prepare cannot satisfy the check.
    const int calls_before = FakeSdkCallCount();
    TraceRecorder traces;
    EXPECT_EQ(encoder_->Encode(1, nullptr), 0);
    EXPECT_EQ(encoder_->GetLastError(), c.code);
    EXPECT_TRUE(traces.Contains(c.trace)) << c.trace;
    if (c.sdk_untouched) {
        EXPECT_EQ(FakeSdkCallCount(), calls_before) << "nothing reached the SDK";
    }
}

// Settings refused by their setter, and a second encode, are turned down before the SDK is called.
// The last three cases fail later: text is converted during set-up, and the started event is
// awaited after calls to the SDK.
INSTANTIATE_TEST_SUITE_P(
    Encode, EncodeRefusals,
    testing::Values(
        Refusal{"AgainWhileEncoding", [](CVantrope& e) { ASSERT_EQ(e.Encode(1, nullptr), 1); },
                error_code::kEncodeAgain, "Encode failed: this object has already encoded!", true},
        Refusal{"AgainAfterTheEnd",
                [](CVantrope& e) {
                    // Encoding is once per object: even a finished encode, with DetectEncodeDone
                    // back at 1, does not permit another.
                    ASSERT_EQ(e.Encode(1, nullptr), 1);
                    Finish(e);
                },
                error_code::kEncodeAgain, "Encode failed: this object has already encoded!", true},
        Refusal{"EmptyOutputPath", [](CVantrope& e) { e.SetOutputPath(Wide("").c_str()); },
                error_code::kOutputPathEmpty, "Encode failed: the last SetOutputPath was refused!", true},
        Refusal{"TooLongOutputPath", [](CVantrope& e) { e.SetOutputPath(Repeated('p', 260).c_str()); },
                error_code::kOutputPathTooLong, "Encode failed: the last SetOutputPath was refused!", true},
        Refusal{"TooLongAudience",
                [](CVantrope& e) {
                    e.SetAudiences(Repeated('a', 64).c_str());
                    e.SetAudiences(nullptr);  // changes nothing, the refusal included
                },
                error_code::kAudienceTooLong, "Encode failed: the last SetAudiences was refused!", true},
        Refusal{"TooLongPictureQuality", [](CVantrope& e) { e.SetPictureQuality(Repeated('q', 64).c_str()); },
                error_code::kPictureQualityTooLong, "Encode failed: the last SetPictureQuality was refused!", true},
        Refusal{"TooLongVideoCodec",
                [](CVantrope& e) {
                    // A good codec is stored first, to show that Encode does not fall back to it
                    // when the later call was refused.
                    e.SetVideoCodec("rv40");
                    EXPECT_EQ(e.SetVideoCodec(std::string(16, 'c').c_str()), 0);
                },
                error_code::kVideoCodecTooLong, "Encode failed: the last SetVideoCodec was refused!", true},
        // 2 bytes each in UTF-8: 259 units that take more than 260 bytes.
        Refusal{"OutputPathBeyondItsAnsiBuffer",
                [](CVantrope& e) {
                    // 130 units and ".rm" make 133 units, few enough for the setter, but in UTF-8
                    // they take 130 * 2 + 3 = 263 bytes. A code page with one byte per unit would
                    // need 133 bytes, so the case is skipped there.
                    const auto path = Repeated(0x00E9, 130, ".rm");
                    if (FitsConverted(path, 260)) GTEST_SKIP() << "the ANSI code page holds this path in 260 bytes";
                    e.SetOutputPath(path.c_str());
                },
                error_code::kOutputPathUnconvertible, "SetupDestination failed!", false},
        Refusal{"AudienceBeyondItsAnsiBuffer",
                [](CVantrope& e) {
                    // 40 units pass the setter's limit, but take 80 bytes in UTF-8 where the
                    // buffer holds 64.
                    const auto name = Repeated(0x00E9, 40);
                    if (FitsConverted(name, 64)) GTEST_SKIP() << "the ANSI code page holds this name in 64 bytes";
                    e.SetAudiences(name.c_str());
                },
                error_code::kAudienceUnconvertible, "SetupAudiences failed!", false},
        Refusal{"StartedEventNeverComes", [](CVantrope&) { FakeSdkSetAutoEvents(0, 1); },
                error_code::kJobStartedTimeout, "Encode failed: the job did not report that it started!", false}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Encode looks at the outcome of each setter's last call, not at the last-error code. That code
// still names the refused audience after Encode has succeeded, so a host cannot take it as a sign
// that Encode failed.
TEST(EncodeSettings, AStoredTextClearsTheRefusalOfItsSetter) {
    FakeSdkReset();
    {
        CVantrope encoder;
        encoder.SetOutputPath(nullptr);
        encoder.SetOutputPath(Wide("out.rm").c_str());
        encoder.SetAudiences(Repeated('a', 64).c_str());
        encoder.SetAudiences(Wide("56k Dial-up").c_str());
        ASSERT_EQ(encoder.Encode(0, nullptr), 1);
        EXPECT_EQ(encoder.GetLastError(), error_code::kAudienceTooLong) << "the code itself stays";
        Finish(encoder);
    }
    ExpectNothingHeld();
}

// The feed (queues and preview buffers) belongs to the process: one object
// encodes at a time, the next once the first has ended.
TEST(OneEncoderPerProcess, ASecondObjectIsRefusedWhileTheFirstEncodesAndMayEncodeAfterIt) {
    FakeSdkReset();
    const std::vector<unsigned char> frame(kHeight * kStride, 3);
    const std::vector<unsigned char> block(4096, 4);
    {
        CVantrope first;
        CVantrope second;
        first.SetVideoSize(kWidth, kHeight);
        second.SetVideoSize(kWidth, kHeight);
        ASSERT_EQ(first.Encode(1, nullptr), 1);
        TraceRecorder traces;
        EXPECT_EQ(second.Encode(1, nullptr), 0);
        EXPECT_EQ(second.GetLastError(), error_code::kFeedTaken);
        EXPECT_TRUE(traces.Contains("Encode failed: another encoder of this process is encoding!"));
        // A refused object counts as done although the first one is still encoding; its state is
        // its own.
        EXPECT_EQ(second.DetectEncodeDone(), 1);
        EXPECT_EQ(second.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 0);
        EXPECT_EQ(second.PushAudioData(block.data(), 4096, 2, 44100), 0);
        EXPECT_EQ(first.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 1);
        Finish(first);
        // One frame and the end-of-stream sample. A third would mean that the second object's push
        // had reached the first one's queue.
        EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 2) << "the first file has its frame only";

        // Clears the recorded samples so that the count below covers the second encode alone. It
        // comes after the first encode has ended.
        FakeSdkReset();
        ASSERT_EQ(second.Encode(1, nullptr), 1) << "a refused start may be tried again";
        EXPECT_EQ(second.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 1);
        EXPECT_EQ(first.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 0);
        Finish(second);
        EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 2);
    }
    ExpectNothingHeld();
}

// Tests the claim on the feed under a race, repeated because either thread may win. The loser must
// get the same code as an object that comes later.
TEST(OneEncoderPerProcess, OfTwoObjectsStartingAtOnceOneEncodes) {
    for (int round = 0; round < 5; ++round) {
        FakeSdkReset();
        {
            CVantrope a;
            CVantrope b;
            std::atomic<int> ready{0};
            int result_a = -1, result_b = -1;
            auto start = [&](CVantrope& encoder, int& result) {
                ++ready;
                // Both threads spin until the other has arrived, which brings the two Encode calls
                // as close together as possible.
                while (ready.load() < 2) {
                }
                result = encoder.Encode(0, nullptr);
            };
            std::thread thread_a(start, std::ref(a), std::ref(result_a));
            std::thread thread_b(start, std::ref(b), std::ref(result_b));
            thread_a.join();
            thread_b.join();
            // Read after both joins, so the results are settled. With 1 for a start and 0 for a
            // refusal, a sum of 1 means that exactly one started.
            ASSERT_EQ(result_a + result_b, 1) << round;
            CVantrope& refused = result_a == 1 ? b : a;
            EXPECT_EQ(refused.GetLastError(), error_code::kFeedTaken);
            Finish(result_a == 1 ? a : b);
        }
        ExpectNothingHeld();
    }
}

TEST(EncodeWaits, AJobThatNeverReportsTheEndFailsTheEncodeAfterTheBound) {
    FakeSdkReset();
    // The started event still comes and the finished one is withheld, so Encode succeeds and the
    // failure appears later, in the writer thread.
    FakeSdkSetAutoEvents(1, 0);
    {
        CVantrope encoder;
        CVantropeInternals in(encoder);
        in.job_event_bound_ms() = 50;
        TraceRecorder traces;
        ASSERT_EQ(encoder.Encode(0, nullptr), 1);
        encoder.FlushVideo();
        ASSERT_TRUE(WaitDone(encoder));
        // Encode has already returned 1, so the host learns of the failure here: done is reported
        // after the bound, and the code says why.
        EXPECT_EQ(encoder.GetLastError(), error_code::kJobFinishedTimeout);
        EXPECT_EQ(Read(in.running()), 0);
        EXPECT_TRUE(traces.Contains("ThreadWriteVideoPacket: the job did not report the end of encoding!"));
        EXPECT_FALSE(traces.Contains("ThreadWriteVideoPacket OUT"));
    }
    ExpectNothingHeld();
}

// A subscription that failed must not be undone. The record is searched while the encoder still
// exists, right after Encode returned 0, and the check for live objects follows its destruction.
TEST(EncodeTeardown, ASinkWhoseSubscriptionFailedIsNotUnsubscribed) {
    FakeSdkReset();
    FakeSdkFailCall("JobEventSource.Subscribe", 1, -5);
    {
        CVantrope encoder;
        EXPECT_EQ(encoder.Encode(1, nullptr), 0);
        EXPECT_EQ(FakeSdkFindCall("JobEventSource.Unsubscribe", 0), -1);
    }
    ExpectNothingHeld();
}

}  // namespace
