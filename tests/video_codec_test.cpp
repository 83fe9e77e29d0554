/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The video codec a host chooses (SetVideoCodec) against the recording test
// SDK: SetupAudiences hands it to the video stream as its "codec" and reads
// it back; an SDK that states no codec, refuses the name or does not take it
// fails Encode in that step, with its code, its trace and the SDK's words.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "fakesdk/fake_sdk_control.h"
#include "producer_vocabulary.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/step_fixture.h"
#include "support/trace_recorder.h"

namespace {

using namespace fakesdk;

// The default audience's video stream states the codec it codes with.
void StateTheDefaultAudiencesCodec() {
    // Stream 1 is the one that gets the key frame interval and the codec in the call log below;
    // stream 0 gets neither. Without this preset the codec cannot be read and the step fails, as
    // the first failure row shows.
    FakeSdkSetStreamString(static_cast<int>(producer::kDefaultAudienceIndex), 1, "codec", "rv20");
}

class VideoCodecChoice : public StepTest {};

TEST_F(VideoCodecChoice, GoesToTheVideoStreamAloneAfterItsSettingsAndIsReadBack) {
    StateTheDefaultAudiencesCodec();
    ASSERT_EQ(encoder_.SetVideoCodec("rv40"), 1);
    Texts calls;
    EXPECT_GE(Run(kAudiences, &calls), 0);
    Texts streams;
    for (const std::string& call : calls) {
        // A match at position 0 keeps the calls that begin with these words, so the audience's
        // other calls do not disturb the comparison.
        if (call.rfind("StreamSettings.", 0) == 0 || call.rfind("Audience.GetStream(", 0) == 0) {
            streams.push_back(call);
        }
    }
    // The order is part of the check. Stream 0 is left without a codec. On stream 1 the first read
    // finds out whether the SDK states a codec at all, then the name is set, and the second read
    // confirms that it was taken.
    EXPECT_EQ(streams, (Texts{"Audience.GetStream(0)", "StreamSettings.GetString(pluginType)",
                              "StreamSettings.SetString(encodingComplexity,low)", "Audience.GetStream(1)",
                              "StreamSettings.GetString(pluginType)", "StreamSettings.SetDouble(maxStartupLatency,4)",
                              "StreamSettings.SetDouble(maxKeyFrameInterval,10)",
                              "StreamSettings.SetString(encodingComplexity,low)", "StreamSettings.GetString(codec)",
                              "StreamSettings.SetString(codec,rv40)", "StreamSettings.GetString(codec)"}));
    EXPECT_EQ(in_.last_error(), 0u);
    // The step gives back the settings objects of both streams before it returns.
    EXPECT_EQ(FakeSdkLiveObjects("StreamSettings"), 0);
}

TEST_F(VideoCodecChoice, NoneOrAnEmptyNameLeavesTheAudiencesOwn) {
    // With a codec stated, a read or a write would succeed, so their absence below comes from the
    // empty name alone.
    StateTheDefaultAudiencesCodec();
    ASSERT_EQ(encoder_.SetVideoCodec("rv40"), 1);
    // The empty name is accepted and takes back the earlier choice of rv40.
    ASSERT_EQ(encoder_.SetVideoCodec(""), 1);
    Texts calls;
    EXPECT_GE(Run(kAudiences, &calls), 0);
    EXPECT_EQ(FakeSdkFindCall("StreamSettings.GetString(codec)", 0), -1);
    EXPECT_EQ(FakeSdkFindCall("StreamSettings.SetString(codec", 0), -1);
}

// One way for the codec step to fail, with all that the host can learn of it. The prepare member
// is a plain function pointer, so its lambdas cannot capture anything.
struct CodecFailure {
    const char* name;
    void (*prepare)();
    unsigned int code;
    const char* trace;
    const char* sdk_words;  // what GetFailureReason gives, "" none
};

void PrintTo(const CodecFailure& c, std::ostream* out) { *out << c.name; }

// The rows follow the calls of the step: the first read finds nothing, the set is refused, the
// second read fails.
const CodecFailure kFailures[] = {
    {"SdkStatesNoCodec", [] {}, error_code::kVideoCodecNotStated,
     "SetupAudiences: the SDK states no video codec, rv40 cannot be chosen!", ""},
    {"SdkRefusesTheName",
     [] {
         StateTheDefaultAudiencesCodec();
         FakeSdkFailCall("StreamSettings.SetString(codec,rv40)", 1, static_cast<int32_t>(0x80070057u));
         FakeSdkSetDefaultString("StreamSettings", "failureReason", "no video codec \"rv40\" here");
     },
     error_code::kVideoCodecRefused, "SetupAudiences: the SDK refused the video codec rv40!",
     "no video codec \"rv40\" here"},
    {"SdkDoesNotStateItBack",
     [] {
         StateTheDefaultAudiencesCodec();
         // Occurrence 2 is the read after the set. The first read has to succeed, or the encode
         // would end before the name is handed over and with another code.
         FakeSdkFailCall("StreamSettings.GetString(codec)", 2, static_cast<int32_t>(0x80004005u));
     },
     error_code::kVideoCodecNotTaken, "SetupAudiences: the SDK took the video codec rv40 but states none!", ""},
};

class VideoCodecFailures : public testing::TestWithParam<CodecFailure> {
protected:
    // The fake SDK's state is global, so a failure prepared for one row has to be cleared before
    // the next test runs.
    void SetUp() override { FakeSdkReset(); }
    void TearDown() override { FakeSdkReset(); }
};

TEST_P(VideoCodecFailures, FailEncodeInSetupAudiencesWithTheirCodeTraceAndTheSdksWords) {
    const CodecFailure& c = GetParam();
    {
        // The inner scope destroys the encoder before the counts of live objects and the loaded
        // module are checked.
        CVantrope encoder;
        StartAfresh(encoder, 320, 240);
        c.prepare();
        ASSERT_EQ(encoder.SetVideoCodec("rv40"), 1);
        TraceRecorder traces;
        EXPECT_EQ(encoder.Encode(1, nullptr), 0);
        EXPECT_EQ(encoder.GetLastError(), c.code);
        EXPECT_EQ(encoder.GetFailedStep(), error_code::kStepSetupAudiences);
        EXPECT_TRUE(traces.Contains(c.trace)) << c.trace;
        EXPECT_TRUE(traces.Contains("SetupAudiences failed!"));
        // Where the SDK gave no words the result must be an empty string and not null, because
        // EXPECT_STREQ tells the two apart.
        EXPECT_STREQ(encoder.GetFailureReason(), c.sdk_words);
        if (*c.sdk_words != 0) {
            EXPECT_TRUE(traces.Contains(std::string("SDK: ") + c.sdk_words));
        }
        EXPECT_EQ(FakeSdkFindCall("EncodingJob.Commit", 0), -1) << "the steps after it do not run";
        // No polling is needed: an encode that fails in its setup is done as soon as Encode
        // returns.
        EXPECT_EQ(encoder.DetectEncodeDone(), 1);
        EXPECT_EQ(encoder.SetVideoCodec("rv20"), 1) << "no encode runs: the object takes settings";
    }
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

INSTANTIATE_TEST_SUITE_P(SetupAudiences, VideoCodecFailures, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<CodecFailure>& info) { return std::string(info.param.name); });

TEST(VideoCodecSetter, IsRefusedOnceEncodeHasBegun) {
    FakeSdkReset();
    {
        CVantrope encoder;
        StartAfresh(encoder, 320, 240);
        StateTheDefaultAudiencesCodec();
        ASSERT_EQ(encoder.SetVideoCodec("rv40"), 1);
        ASSERT_EQ(encoder.Encode(0, nullptr), 1);
        // The codec is already with the SDK when Encode returns, so a later choice could not reach
        // this encode.
        EXPECT_GE(FakeSdkFindCall("StreamSettings.SetString(codec,rv40)", 0), 0);
        EXPECT_EQ(encoder.SetVideoCodec("rv20"), 0);
        EXPECT_EQ(encoder.GetLastError(), 0u) << "no code: nothing changed";
        // The test pushes no picture and flushes nothing, so Stop is what ends the encode.
        encoder.Stop();
        // The poll only bounds the wait; the expectation after it decides whether the encode
        // ended.
        PollUntil([&] { return encoder.DetectEncodeDone() != 0; }, std::chrono::seconds(30));
        EXPECT_EQ(encoder.DetectEncodeDone(), 1);
    }
    // Runs after the scope has destroyed the encoder, so the fake is not reset under a living one.
    FakeSdkReset();
}

}  // namespace
