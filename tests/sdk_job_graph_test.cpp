/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The input graph against the recording test SDK: the calls of
// SetupInput, SetupPrefilters and SetupDestination in order, the pins, the
// channel codes, the frame size check, the frame rate, the output path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "platform/platform.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/step_fixture.h"
#include "support/trace_recorder.h"

namespace {

using namespace fakesdk;
using Texts = std::vector<std::string>;

// The tests work on the fixture's encoder_ and in_, and Run carries out the steps up to the named
// one and collects its calls. Tests that loop over cases reset the test SDK and build an encoder
// of their own for each case.
class SdkJobGraph : public StepTest {};

// Calls are compared as whole texts, arguments included. These six come first whether or not there
// is audio, so the expected lists below start with them.
const Texts kInputHead = {
    "JobFactory.Create(PropertyBag)",    "PropertyBag.SetString(pluginType,mediaSinkInput)",
    "PropertyBag.SetFlag(isRealTime,0)", "JobFactory.Build(MediaInput,PropertyBag,0,0)",
    "EncodingJob.SetInput(MediaInput)",  "MediaInput.GetString(pluginName)",
};
// Stops before the channel call, because the channel count decides whether that call is made and
// with which code. The tests add it where it belongs.
const Texts kAudioPin = {
    "MediaInput.GetPropertyObject(audioInputPin)",
    "AudioPinObject.QueryInterface(InputPin)",
    "AudioPin.SetOption(1)",
    "AudioPinObject.QueryInterface(AudioPinFormat)",
    "AudioPinFormat.SetRate(44100)",
    "AudioPinFormat.SetType(1032)",
};
const Texts kVideoPinHead = {
    "MediaInput.GetPropertyObject(videoInputPin)",
    "VideoPinObject.QueryInterface(InputPin)",
    "VideoPin.SetOption(1)",
    "VideoPinObject.QueryInterface(VideoPinFormat)",
};

// Appends the parts in the order given, and an empty part adds nothing. A braced literal in the
// argument list becomes a part with one text, which is how the varying calls are put between the
// fixed lists.
Texts Join(std::initializer_list<Texts> parts) {
    Texts all;
    for (const Texts& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(SdkJobGraph, SetupInputMakesItsCallsInOrder) {
    TraceRecorder traces;
    // The step number is an upper bound that is not run itself: this carries out the steps before
    // kInput, and SetupInput is then called by hand.
    ASSERT_EQ(RunSteps(in_, kInput), 0);
    traces.Clear();
    // Calls from here on belong to SetupInput alone. Without the mark, those of the earlier steps
    // would be in the comparison too.
    const int mark = FakeSdkCallCount();
    EXPECT_GE(in_.SetupInput(), 0);
    const Texts calls = Calls(mark);
    EXPECT_EQ(calls,
              Join({kInputHead,
                    kAudioPin,
                    {"AudioPinFormat.SetChannels(6)"},
                    kVideoPinHead,
                    {"VideoPinFormat.SetSize(320,240)", "VideoPinFormat.SetType(3)", "VideoPinFormat.SetRate(25)"}}));
    EXPECT_EQ(traces.Texts(), (Texts{"SetupInput.....in", "SetInputPin.........over"}));
    EXPECT_NE(in_.audio_pin(), nullptr);
    EXPECT_NE(in_.video_pin(), nullptr);
    // Bag, input, pin objects and formats are given up; the two pins stay.
    for (const char* kind :
         {"PropertyBag", "MediaInput", "AudioPinObject", "VideoPinObject", "AudioPinFormat", "VideoPinFormat"}) {
        EXPECT_EQ(FakeSdkLiveObjects(kind), 0) << kind;
    }
    // One of each stays alive because the encoder's pin fields hold them for the later pushes of
    // samples.
    EXPECT_EQ(FakeSdkLiveObjects("AudioPin"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("VideoPin"), 1);
    EXPECT_EQ(in_.last_error(), 0u);
}

TEST_F(SdkJobGraph, OneChannelGivesCodeOneAndThreeGiveNoChannelCall) {
    struct Case {
        int channels;
        const char* call;  // null: none
    };
    for (const Case& c :
         {Case{1, "AudioPinFormat.SetChannels(1)"}, Case{2, "AudioPinFormat.SetChannels(6)"}, Case{3, nullptr}}) {
        SCOPED_TRACE(c.channels);
        // Starts the record and the counts afresh for each case. The encoder of the case before is
        // already destroyed, since it lives inside the loop body.
        FakeSdkReset();
        CVantrope encoder;
        CVantropeInternals in(encoder);
        PrepareLikeEncode(in);
        in.audio_channels() = c.channels;
        // The count is set before the steps run and is read in SetupInput, so the earlier steps
        // are the same in the three cases.
        ASSERT_EQ(RunSteps(in, kInput), 0);
        const int mark = FakeSdkCallCount();
        EXPECT_GE(in.SetupInput(), 0) << "no failure";
        const Texts calls = Calls(mark);
        const int found = FakeSdkFindCall("AudioPinFormat.SetChannels", mark);
        if (c.call == nullptr) {
            EXPECT_EQ(found, -1);
            // Index 6 + 6 = 12 is the call right after the audio pin's fixed ones. Finding the
            // first video call there shows that the channel call is left out and the step goes on.
            EXPECT_EQ(calls[kInputHead.size() + kAudioPin.size()], "MediaInput.GetPropertyObject(videoInputPin)");
        } else {
            // The search text has no argument, so it finds the call with whatever code was passed,
            // and the next line then compares the code.
            ASSERT_GE(found, 0);
            EXPECT_EQ(std::string(FakeSdkCall(found)), c.call);
        }
    }
}

TEST_F(SdkJobGraph, WithoutAudioNoAudioPinIsFetched) {
    // Clearing the flag takes out the whole audio part, from the pin object to the channel call,
    // while the video part stays as it was.
    in_.has_audio() = 0;
    Texts calls;
    EXPECT_GE(Run(kInput, &calls), 0);
    EXPECT_EQ(calls,
              Join({kInputHead,
                    kVideoPinHead,
                    {"VideoPinFormat.SetSize(320,240)", "VideoPinFormat.SetType(3)", "VideoPinFormat.SetRate(25)"}}));
    EXPECT_EQ(in_.audio_pin(), nullptr);
    EXPECT_NE(in_.video_pin(), nullptr);
    EXPECT_EQ(FakeSdkLiveObjects("AudioPin"), 0);
}

TEST_F(SdkJobGraph, AFrameSizeBelowOneFailsBeforeAnySizeIsHandedOver) {
    // One side is bad in each pair: 0 is the nearest value below the limit of one, and -1 stands
    // for the negative ones. The other side is valid, so both width and height have to be checked.
    for (const auto& size : {std::pair<int, int>{0, 240}, std::pair<int, int>{320, -1}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        FakeSdkReset();
        TraceRecorder traces;
        CVantrope encoder;
        CVantropeInternals in(encoder);
        PrepareLikeEncode(in);
        EXPECT_EQ(encoder.SetVideoSize(size.first, size.second), 1) << "taken unchecked";
        ASSERT_EQ(RunSteps(in, kInput), 0);
        const int mark = FakeSdkCallCount();
        // 0x80004005 is E_FAIL, given by the step itself, as no SDK call was made to fail here.
        EXPECT_EQ(in.SetupInput(), static_cast<int>(0x80004005u));
        EXPECT_EQ(in.last_error(), 0x1eab003u);
        const Texts calls = Calls(mark);
        // The size is checked late, after the video format is fetched, so the audio pin is already
        // set up when the step fails.
        EXPECT_EQ(calls.back(), "VideoPinObject.QueryInterface(VideoPinFormat)");
        EXPECT_EQ(FakeSdkFindCall("VideoPinFormat.SetSize", mark), -1);
        EXPECT_FALSE(traces.Contains("SetInputPin.........over"));
        // What is still alive equals what the encoder's fields hold, so the early return leaked
        // neither the input nor a pin object or format.
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), FieldReferences(in));
    }
}

TEST_F(SdkJobGraph, TheFrameRateReachesTheSdkWidenedExactly) {
    // 29.97 has no exact float. The nearest one, turned into a double without rounding, is
    // 29.969999313354492, and that text is expected in the call. Rounding the rate to two decimals
    // on the way would break the test.
    encoder_.SetVideoFps(29.97f);
    Texts calls;
    EXPECT_GE(Run(kInput, &calls), 0);
    EXPECT_EQ(calls.back(), "VideoPinFormat.SetRate(29.969999313354492)") << "not 29.97";
}

TEST_F(SdkJobGraph, SetupPrefiltersAddsBlackLevelThenAudioGain) {
    Texts calls;
    EXPECT_GE(Run(kPrefilters, &calls), 0);
    // Each prefilter gets its own property bag and is built before it is added. The gain of 6 is
    // set on the built prefilter, between those two calls, not in the bag.
    EXPECT_EQ(calls, (Texts{"EncodingJob.GetInput()", "MediaInput.GetFlag(hasVideo)", "JobFactory.Create(PropertyBag)",
                            "PropertyBag.SetString(pluginType,blackLevelPrefilter)",
                            "PropertyBag.SetString(pluginName,rn-prefilter-blacklevel)",
                            "JobFactory.Build(Prefilter,PropertyBag,0,0)",
                            "MediaInput.AddPrefilter(rn-prefilter-blacklevel)", "MediaInput.GetFlag(hasAudio)",
                            "JobFactory.Create(PropertyBag)", "PropertyBag.SetString(pluginType,audioGainPrefilter)",
                            "PropertyBag.SetString(pluginName,rn-prefilter-audiogain)",
                            "JobFactory.Build(Prefilter,PropertyBag,0,0)", "Prefilter.SetDouble(gain,6)",
                            "MediaInput.AddPrefilter(rn-prefilter-audiogain)"}));
    for (const char* kind : {"MediaInput", "PropertyBag", "Prefilter"}) {
        EXPECT_EQ(FakeSdkLiveObjects(kind), 0) << kind;
    }
}

TEST_F(SdkJobGraph, AnInputWithNeitherStreamGetsNoPrefilter) {
    // The flags are defaults for the kind of object, so they hold for the MediaInput that the
    // earlier steps go on to create.
    FakeSdkSetDefaultFlag("MediaInput", "hasVideo", 0);
    FakeSdkSetDefaultFlag("MediaInput", "hasAudio", 0);
    Texts calls;
    EXPECT_EQ(Run(kPrefilters, &calls), 0) << "the status of the last get-flag";
    EXPECT_EQ(calls, (Texts{"EncodingJob.GetInput()", "MediaInput.GetFlag(hasVideo)", "MediaInput.GetFlag(hasAudio)"}));
}

TEST_F(SdkJobGraph, SetupDestinationAddsTheFileDestination) {
    Texts calls;
    EXPECT_GE(Run(kDestination, &calls), 0);
    // The profile is added to the job first and gets its destination afterwards. The file name
    // goes into the bag before the destination is built from it.
    EXPECT_EQ(calls,
              (Texts{"JobFactory.Build(OutputProfile,none,0,0)", "EncodingJob.AddOutputProfile(OutputProfile)",
                     "JobFactory.Create(PropertyBag)", "PropertyBag.SetString(pluginType,fileDestination)",
                     "PropertyBag.SetString(pluginName,rn-file-realmedia)", "PropertyBag.SetString(filename,out.rm)",
                     "JobFactory.Build(Destination,PropertyBag,0,0)", "OutputProfile.AddDestination(out.rm)"}));
    for (const char* kind : {"OutputProfile", "PropertyBag", "Destination"}) {
        EXPECT_EQ(FakeSdkLiveObjects(kind), 0) << kind;
    }
    EXPECT_EQ(in_.last_error(), 0u);
}

TEST_F(SdkJobGraph, TheOutputPathGoesOverInTheAnsiCodePage) {
    // U+00E9 and a lone surrogate, which no code page holds.
    const VtChar path[] = {'v', 'i', 'd', 0x00E9, 'o', 0xD800, '.', 'r', 'm', 0};
    encoder_.SetOutputPath(path);
    char ansi[260] = {0};
    // The expected text comes from the same conversion on the same machine, because U+00E9 becomes
    // different bytes, or a replacement, depending on the code page.
    ASSERT_GT(platform::ToAnsi(path, ansi, sizeof ansi), 0);
    // The search starts at the letter after U+00E9 for that reason, and the question mark is the
    // lone surrogate.
    EXPECT_NE(std::string(ansi).find("o?.rm"), std::string::npos) << "the default character in its place";
    Texts calls;
    EXPECT_GE(Run(kDestination, &calls), 0);
    // Index 5 is the file name: two profile calls, the creation of the bag and its two plugin
    // texts come before it.
    EXPECT_EQ(calls[5], std::string("PropertyBag.SetString(filename,") + ansi + ")");
}

}  // namespace
