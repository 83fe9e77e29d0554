/* SPDX-License-Identifier: LGPL-2.1-or-later */
// What the producer SDK reports of its own run reaches the host, against the
// recording test SDK answering the job's properties: its words for a
// failure the library met (GetFailureReason and the trace "SDK: ..."), and,
// once the job has finished, what it took but left out of the file (the
// statistics).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "producer_vocabulary.h"
#include "support/fake_sdk_test_support.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

namespace property = producer::property;

constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;
constexpr int kBlockBytes = 4096;
constexpr const char* kAskedForWords = "EncodingJob.GetString(failureReason)";

const std::vector<unsigned char>& Media() {
    static const std::vector<unsigned char> bytes(kBlockBytes, 0x33);
    return bytes;
}
int PushFrame(CVantrope& e) { return e.PushVideoRGBData(kWidth, kHeight, kStride, Media().data()); }
int PushBlock(CVantrope& e) { return e.PushAudioData(Media().data(), kBlockBytes, 2, 44100); }

class SdkReports : public fakesdk::WholeEncodeTest {
protected:
    SdkReports() : WholeEncodeTest(kWidth, kHeight) {}
};

// A failure of the SDK, driven to the point where the host learns of it.
struct Failure {
    const char* name;
    std::function<void(CVantrope&)> fail;  // ends with the failure seen by the host
    const char* words;                     // what the SDK answers, or null for nothing
    std::string reason;                    // what GetFailureReason gives
    bool asked;                            // whether the job was asked at all
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

void EncodeFailsWith(CVantrope& e, int result) { EXPECT_EQ(e.Encode(1, nullptr), result); }

// A writer's failure, seen as the host sees it: its code, from this thread.
void WriterFails(CVantrope& e, const std::function<void(CVantrope&)>& push, unsigned int code) {
    ASSERT_EQ(e.Encode(1, nullptr), 1);
    push(e);
    ASSERT_TRUE(PollUntil([&] { return e.GetLastError() == code; }));
}

const std::string kWords = "cannot write /x/out.rm: Is a directory";
const std::string kLongWords(2000, 'w');

class FailureReasons : public SdkReports, public testing::WithParamInterface<Failure> {};

TEST_P(FailureReasons, AreTheSdksWordsKeptForTheHostAndTraced) {
    const Failure& c = GetParam();
    TraceRecorder traces;
    if (c.words != nullptr) FakeSdkSetDefaultString("EncodingJob", property::kFailureReason, c.words);
    c.fail(encoder_);
    // Read at once, as a host does that has just seen the failure.
    EXPECT_EQ(std::string(encoder_.GetFailureReason()), c.reason);
    EXPECT_EQ(FakeSdkFindCall(kAskedForWords, 0) >= 0, c.asked);
    EXPECT_EQ(traces.Contains("SDK: " + std::string(c.words != nullptr ? c.words : "")), !c.reason.empty());
    EXPECT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));
    EXPECT_EQ(std::string(encoder_.GetFailureReason()), c.reason) << "kept after the end";
}

INSTANTIATE_TEST_SUITE_P(
    Sites, FailureReasons,
    testing::Values(Failure{"TheJobsStart",
                            [](CVantrope& e) {
                                FakeSdkFailCall("EncodingJob.Start", 1, static_cast<int32_t>(0x80097777u));
                                EncodeFailsWith(e, static_cast<int>(0x80097777u));
                            },
                            kWords.c_str(), kWords, true},
                    Failure{"ASetUpStepTheSdkRefused",
                            [](CVantrope& e) {
                                FakeSdkFailCall("JobFactory.Build(Destination", 1, static_cast<int32_t>(0x80097777u));
                                EncodeFailsWith(e, 0);
                                EXPECT_STREQ(CVantrope::ErrorStep(e.GetFailedStep()), "SetupDestination");
                            },
                            kWords.c_str(), kWords, true},
                    Failure{"ARefusedVideoFrame",
                            [](CVantrope& e) {
                                FakeSdkFailCall("VideoPin.EncodeSample", 1, -5);
                                WriterFails(
                                    e, [](CVantrope& x) { ASSERT_EQ(PushFrame(x), 1); }, 0x5beb003u);
                            },
                            "No space left on device", "No space left on device", true},
                    Failure{"AnAudioSampleNotToBeHad",
                            [](CVantrope& e) {
                                FakeSdkFailCall("SampleAllocator.GetSample(4096", 1, -5);
                                WriterFails(
                                    e, [](CVantrope& x) { ASSERT_EQ(PushBlock(x), 1); }, 0x668b003u);
                            },
                            "out of sample buffers", "out of sample buffers", true},
                    Failure{"WordsLongerThanTheCopyAreCut",
                            [](CVantrope& e) {
                                FakeSdkFailCall("EncodingJob.Commit", 1, -5);
                                EncodeFailsWith(e, 0);
                            },
                            kLongWords.c_str(), kLongWords.substr(0, 1023), true},
                    Failure{"AnSdkWithoutWords",
                            [](CVantrope& e) {
                                FakeSdkFailCall("VideoPin.EncodeSample", 1, -5);
                                WriterFails(
                                    e, [](CVantrope& x) { ASSERT_EQ(PushFrame(x), 1); }, 0x5beb003u);
                            },
                            nullptr, "", true},
                    // Before the job exists nobody is asked; a refusal of the library's
                    // own, made before the SDK saw the value, has no words of the SDK's.
                    Failure{"LoadingTheSdk",
                            [](CVantrope& e) {
                                FakeSdkFailCall("Module.HXTCreateJobFactory", 1, -5);
                                EncodeFailsWith(e, 0);
                            },
                            kWords.c_str(), "", false},
                    Failure{"TheLibrarysOwnRefusal",
                            [](CVantrope& e) {
                                e.SetVideoSize(0, kHeight);
                                EncodeFailsWith(e, 0);
                                EXPECT_EQ(e.GetLastError(), 0x1eab003u);
                            },
                            kWords.c_str(), "", false}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(SdkReports, TheNextEncodeForgetsTheWords) {
    FakeSdkSetDefaultString("EncodingJob", property::kFailureReason, kWords.c_str());
    FakeSdkFailCall("EncodingJob.Start", 1, -5);
    ASSERT_EQ(encoder_.Encode(1, nullptr), -5);
    EXPECT_EQ(std::string(encoder_.GetFailureReason()), kWords);
    ASSERT_EQ(encoder_.Encode(1, nullptr), 1) << "the object never encoded: it may start again";
    EXPECT_STREQ(encoder_.GetFailureReason(), "");
}

// What the finished job says it left out: folded into the statistics, so that
// pushed = in the file + refused + dropped, and sent = in the file + left out.
struct Answers {
    const char* name;
    std::optional<int32_t> frames_skipped;      // "framesSkippedForRate", if answered
    std::optional<int32_t> sample_frames_left;  // "audioSampleFramesLeftOut", if answered
    long long skipped, left_out_bytes;          // what the statistics say
};

void PrintTo(const Answers& c, std::ostream* out) { *out << c.name; }

class LeftOut : public SdkReports, public testing::WithParamInterface<Answers> {};

constexpr int kFrames = 10;
constexpr int kBlocks = 5;

TEST_P(LeftOut, IsCountedInTheStatisticsOnceTheJobHasFinished) {
    const Answers& c = GetParam();
    TraceRecorder traces;
    if (c.frames_skipped) FakeSdkSetDefaultFlag("EncodingJob", property::kFramesSkippedForRate, *c.frames_skipped);
    if (c.sample_frames_left) {
        FakeSdkSetDefaultFlag("EncodingJob", property::kAudioSampleFramesLeftOut, *c.sample_frames_left);
    }
    ASSERT_EQ(encoder_.Encode(1, nullptr), 1);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(PushFrame(encoder_), 1);
        if (i < kBlocks) {
            ASSERT_EQ(PushBlock(encoder_), 1);
        }
    }
    encoder_.FlushVideo();
    encoder_.FlushAudio();
    ASSERT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));

    VtEncodeStatistics s{};
    s.size = sizeof s;
    ASSERT_EQ(encoder_.GetStatistics(&s), static_cast<int>(sizeof s));
    EXPECT_EQ(s.video_frames_sent, kFrames);
    EXPECT_EQ(s.video_frames_skipped_for_rate, c.skipped);
    EXPECT_EQ(s.video_frames_in_file, kFrames - c.skipped);
    EXPECT_EQ(s.video_frames_dropped, c.skipped);
    EXPECT_EQ(s.audio_bytes_sent, kBlocks * kBlockBytes);
    EXPECT_EQ(s.audio_bytes_left_out, c.left_out_bytes);
    EXPECT_EQ(s.audio_bytes_in_file, kBlocks * kBlockBytes - c.left_out_bytes);
    EXPECT_EQ(s.audio_bytes_dropped, c.left_out_bytes);
    fakesdk::ExpectEveryPushAccountedFor(encoder_);
    // Asked once the job reported the end of encoding, before Shutdown gives it up.
    const int finished = FakeSdkFindCall("EventSink.OnEvent(1)", 0);
    const int asked = FakeSdkFindCall("EncodingJob.GetFlag(framesSkippedForRate)", 0);
    ASSERT_GE(finished, 0);
    EXPECT_GT(asked, finished);
    EXPECT_GT(FakeSdkFindCall("EncodingJob.GetFlag(audioSampleFramesLeftOut)", 0), finished);
    EXPECT_GT(FakeSdkFindCall("LogWriter.Stop()", asked), asked);
    EXPECT_EQ(traces.Contains("ThreadWriteVideoPacket: the SDK left out " + std::to_string(c.skipped) +
                              " video frames to hold the audience's rate and " + std::to_string(c.left_out_bytes) +
                              " bytes of audio"),
              c.skipped + c.left_out_bytes != 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, LeftOut,
                         testing::Values(Answers{"NothingAnswered", std::nullopt, std::nullopt, 0, 0},
                                         Answers{"NothingLeftOut", 0, 0, 0, 0},
                                         // 1000 sample frames of 16-bit stereo are 4000 bytes.
                                         Answers{"FramesSkippedAndSamplesCut", 3, 1000, 3, 4000},
                                         Answers{"OnlyFramesSkipped", 2, std::nullopt, 2, 0},
                                         // Never more than was sent, never below 0.
                                         Answers{"MoreThanWasSent", 1000, 1000000, kFrames, kBlocks* kBlockBytes},
                                         Answers{"CountsBelowZero", -3, -1, 0, 0}),
                         [](const testing::TestParamInfo<Answers>& info) { return std::string(info.param.name); });

}  // namespace
