/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The media profile against the recording test SDK: the video modes, the audience
// choice, the stream settings and the commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/step_fixture.h"
#include "support/trace_recorder.h"

namespace {

using namespace fakesdk;
using Texts = std::vector<std::string>;

// As in the other step tests, Run gives the status of the named step and, through its second
// argument, the calls of that step.
class SdkMediaProfile : public StepTest {};

TEST_F(SdkMediaProfile, SetupMediaProfileMakesItsCallsInOrder) {
    Texts calls;
    EXPECT_GE(Run(kMediaProfile, &calls), 0);
    // The new profile is attached to the output profile before its modes are set. Each mode is
    // read first and then written.
    EXPECT_EQ(calls, (Texts{"EncodingJob.GetOutputProfile(0)", "JobFactory.Build(MediaProfile,none,0,0)",
                            "OutputProfile.SetMediaProfile(MediaProfile)", "MediaProfile.GetString(videoMode)",
                            "MediaProfile.SetString(videoMode,normal)", "MediaProfile.GetString(audioMode)",
                            "MediaProfile.SetString(audioMode,music)"}));
    EXPECT_EQ(FakeSdkLiveObjects("OutputProfile"), 0);
    EXPECT_EQ(FakeSdkLiveObjects("MediaProfile"), 0);
}

// There is no fixture here, so the reset is done by hand: before each case, and once after the
// loop for the tests that follow.
TEST(SdkVideoModes, ThePictureQualityChoosesTheVideoMode) {
    // Letter case is ignored, but the whole word has to match: "smoothest" does not count as
    // "smooth". A text that is not recognised gives sharp, not normal, so "sharpslideshow" ends
    // there too.
    const std::pair<const char*, const char*> cases[] = {
        {"", "normal"},         {"normal", "normal"},        {"NORMAL", "normal"},
        {"smooth", "smooth"},   {"SmOoTh", "smooth"},        {"sharp", "sharp"},
        {"SHARP", "sharp"},     {"sharpslideshow", "sharp"}, {"SharpSlideShow", "sharp"},
        {"smoothest", "sharp"}, {"anything", "sharp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        FakeSdkReset();
        CVantrope encoder;
        CVantropeInternals in(encoder);
        PrepareLikeEncode(in);
        encoder.SetPictureQuality(Wide(c.first).c_str());
        // The bound is not run itself, so one is added to have the media profile step carried out
        // as well.
        ASSERT_EQ(RunSteps(in, kMediaProfile + 1), 0);
        EXPECT_GE(FakeSdkFindCall((std::string("MediaProfile.SetString(videoMode,") + c.second + ")").c_str(), 0), 0);
    }
    FakeSdkReset();
}

// The calls that follow AddAudience for an audience with two streams. The first stream gets the
// complexity alone. The second is a video stream and gets its two numbers before it. The plugin
// type is read per stream to tell them apart.
const Texts kTuneTwoStreams = {
    "MediaProfile.GetAudienceCount()",
    "MediaProfile.GetAudience(0)",
    "Audience.GetStreamCount()",
    "Audience.GetStream(0)",
    "StreamSettings.GetString(pluginType)",
    "StreamSettings.SetString(encodingComplexity,low)",
    "Audience.GetStream(1)",
    "StreamSettings.GetString(pluginType)",
    "StreamSettings.SetDouble(maxStartupLatency,4)",
    "StreamSettings.SetDouble(maxKeyFrameInterval,10)",
    "StreamSettings.SetString(encodingComplexity,low)",
};

TEST_F(SdkMediaProfile, AnEmptyAudienceNameChoosesIndex14) {
    Texts calls;
    EXPECT_GE(Run(kAudiences, &calls), 0);
    // Without a name nothing is compared: the count is still asked for, but the fetch goes
    // straight to index 14, with no GetString(name) in between.
    Texts expected = {"EncodingJob.GetOutputProfile(0)",
                      "OutputProfile.GetMediaProfile()",
                      "JobFactory.Create(AudienceEnumerator)",
                      "AudienceEnumerator.Load(audiences)",
                      "AudienceEnumerator.GetCount()",
                      "AudienceEnumerator.GetAudience(14,0)",
                      std::string("MediaProfile.AddAudience(") + FakeSdkDefaultAudienceName(14) + ")"};
    // The tuning starts after the audience was added, so its calls belong at the end of the list.
    expected.insert(expected.end(), kTuneTwoStreams.begin(), kTuneTwoStreams.end());
    EXPECT_EQ(calls, expected);
    for (const char* kind : {"OutputProfile", "MediaProfile", "AudienceEnumerator", "Audience", "StreamSettings"}) {
        EXPECT_EQ(FakeSdkLiveObjects(kind), 0) << kind;
    }
    EXPECT_EQ(in_.last_error(), 0u);
}

TEST_F(SdkMediaProfile, WhenIndex14IsMissingTheStepFails) {
    const char* three[] = {"a", "b", "c"};
    // Three definitions have the indexes 0 to 2, so the fetch of index 14 must fail.
    FakeSdkSetAudiences(three, 3);
    Texts calls;
    EXPECT_LT(Run(kAudiences, &calls), 0);
    EXPECT_EQ(in_.last_error(), 0x379b003u);
    // The index is handed over although the count is 3, and the step ends with that call. It does
    // not fall back to index 0, as the search by name does.
    EXPECT_EQ(calls.back(), "AudienceEnumerator.GetAudience(14,0)");
}

TEST_F(SdkMediaProfile, ANameInOtherLetterCaseChoosesItsIndex) {
    encoder_.SetAudiences(Wide("64K SINGLE isdn").c_str());  // the third definition
    Texts calls;
    EXPECT_GE(Run(kAudiences, &calls), 0);
    // Skips the five calls up to GetCount and takes the next eight: three pairs of fetch and name,
    // then the fetch of the chosen audience and its addition. Index 2 is fetched twice, because
    // the search keeps the index and not the object.
    const Texts search(calls.begin() + 5, calls.begin() + 13);
    EXPECT_EQ(search, (Texts{"AudienceEnumerator.GetAudience(0,0)", "Audience.GetString(name)",
                             "AudienceEnumerator.GetAudience(1,0)", "Audience.GetString(name)",
                             "AudienceEnumerator.GetAudience(2,0)", "Audience.GetString(name)",
                             "AudienceEnumerator.GetAudience(2,0)", "MediaProfile.AddAudience(64k Single ISDN)"}));
    EXPECT_EQ(FakeSdkLiveObjects("Audience"), 0) << "each audience examined is released";
}

TEST_F(SdkMediaProfile, ANameThatMatchesNoneChoosesIndex0) {
    encoder_.SetAudiences(Wide("no such audience").c_str());
    Texts calls;
    EXPECT_GE(Run(kAudiences, &calls), 0);
    int examined = 0;
    // Counts the names read. The 16 of them, together with the fetch of index 15, show that the
    // search went through the whole list before it gave up.
    for (const std::string& call : calls) examined += call == "Audience.GetString(name)" ? 1 : 0;
    EXPECT_EQ(examined, 16);
    EXPECT_GE(FakeSdkFindCall("AudienceEnumerator.GetAudience(15,0)", 0), 0);
    // Searched without the name, so that a wrong choice is reported by the comparison below with
    // the name that was added.
    const int add = FakeSdkFindCall("MediaProfile.AddAudience(", 0);
    ASSERT_GE(add, 0);
    EXPECT_EQ(std::string(FakeSdkCall(add)),
              std::string("MediaProfile.AddAudience(") + FakeSdkDefaultAudienceName(0) + ")");
    EXPECT_EQ(in_.last_error(), 0u);
}

TEST_F(SdkMediaProfile, AFailingSearchCallEndsTheSearchAtIndex0) {
    // This name belongs to index 2, as the test above shows. The search would find it if it went
    // on after the failure, so landing at index 0 proves that it stopped.
    encoder_.SetAudiences(Wide("64k single isdn").c_str());
    ASSERT_EQ(RunSteps(in_, kAudiences), 0);
    // 2 picks the second matching call, the name of index 1.
    FakeSdkFailCall("Audience.GetString(name)", 2, static_cast<int32_t>(0x80091234u));
    const int mark = FakeSdkCallCount();
    EXPECT_GE(in_.SetupAudiences(), 0) << "no failure of the step";
    const Texts calls = Calls(mark);
    // Five calls up to GetCount and two pairs of fetch and name fill the indexes 0 to 8, so index
    // 9 is the fetch of the chosen audience.
    EXPECT_EQ(calls[9], "AudienceEnumerator.GetAudience(0,0)") << "the search ended at its second name";
    EXPECT_EQ(in_.last_error(), 0u);
}

TEST_F(SdkMediaProfile, AFailedLoadComparesNoNameAndFetchesIndex0) {
    encoder_.SetAudiences(Wide("64k Single ISDN").c_str());
    ASSERT_EQ(RunSteps(in_, kAudiences), 0);
    // A failed load does not end the step by itself: the count and the names are skipped and index
    // 0 is fetched.
    FakeSdkFailCall("AudienceEnumerator.Load", 1, static_cast<int32_t>(0x80094321u));
    // The two statuses differ so that the result shows which one is returned: it is the one of the
    // fetch, and the one of the load is dropped.
    FakeSdkFailCall("AudienceEnumerator.GetAudience(0,0)", 1, static_cast<int32_t>(0x80094322u));
    const int mark = FakeSdkCallCount();
    EXPECT_EQ(in_.SetupAudiences(), static_cast<int>(0x80094322u));
    EXPECT_EQ(in_.last_error(), 0x379b003u);
    EXPECT_EQ(Calls(mark), (Texts{"EncodingJob.GetOutputProfile(0)", "OutputProfile.GetMediaProfile()",
                                  "JobFactory.Create(AudienceEnumerator)", "AudienceEnumerator.Load(audiences)",
                                  "AudienceEnumerator.GetAudience(0,0)"}));
}

TEST_F(SdkMediaProfile, OnlyVideoStreamStreamsGetTheTwoNumbersBeforeTheText) {
    // Here letter case counts, unlike in the audience names: of the four, the second alone is
    // spelled as the step expects.
    const char* types[] = {"VideoStream", "videoStream", "audioStream", "videostream"};
    FakeSdkSetStreamTypes(types, 4);
    ASSERT_EQ(RunSteps(in_, kAudiences), 0);
    const int mark = FakeSdkCallCount();
    EXPECT_GE(in_.SetupAudiences(), 0);
    Texts settings;
    for (const std::string& call : Calls(mark)) {
        // With 0 as the position, rfind tests whether the text starts this way. The open bracket
        // in "Audience.GetStream(" keeps GetStreamCount out, and the reads of the plugin type are
        // dropped as well.
        if (call.rfind("StreamSettings.Set", 0) == 0 || call.rfind("Audience.GetStream(", 0) == 0) {
            settings.push_back(call);
        }
    }
    EXPECT_EQ(settings, (Texts{"Audience.GetStream(0)", "StreamSettings.SetString(encodingComplexity,low)",
                               "Audience.GetStream(1)", "StreamSettings.SetDouble(maxStartupLatency,4)",
                               "StreamSettings.SetDouble(maxKeyFrameInterval,10)",
                               "StreamSettings.SetString(encodingComplexity,low)", "Audience.GetStream(2)",
                               "StreamSettings.SetString(encodingComplexity,low)", "Audience.GetStream(3)",
                               "StreamSettings.SetString(encodingComplexity,low)"}));
}

TEST_F(SdkMediaProfile, AFailingStreamSettingEndsTheTuning) {
    const char* types[] = {"videoStream", "videoStream"};
    FakeSdkSetStreamTypes(types, 2);
    ASSERT_EQ(RunSteps(in_, kAudiences), 0);
    // Matches the first video stream's setting, so the second number, the text and the whole
    // second stream are still to come when it fails.
    FakeSdkFailCall("StreamSettings.SetDouble(maxStartupLatency", 1, static_cast<int32_t>(0x80095678u));
    const int mark = FakeSdkCallCount();
    EXPECT_EQ(in_.SetupAudiences(), static_cast<int>(0x80095678u));
    // Unlike a failed fetch of the audience, this failure is passed on by its status alone.
    EXPECT_EQ(in_.last_error(), 0u) << "no code";
    const Texts calls = Calls(mark);
    EXPECT_EQ(calls.back(), "StreamSettings.SetDouble(maxStartupLatency,4)");
    EXPECT_EQ(FakeSdkFindCall("Audience.GetStream(1)", mark), -1) << "no later stream is touched";
    // The audience, its stream and the profiles are released on this path too, leaving what the
    // fields hold.
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), FieldReferences(in_));
}

TEST_F(SdkMediaProfile, SetupJobReleasesTheCommittedObject) {
    Texts calls;
    EXPECT_GE(Run(kJob, &calls), 0);
    EXPECT_EQ(calls, Texts{"EncodingJob.Commit()"});
    // The commit hands back an object that the step does not keep. It has to be released, or it
    // would stay alive after the encode.
    EXPECT_EQ(FakeSdkLiveObjects("CommitResult"), 0);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), FieldReferences(in_));
}

}  // namespace
