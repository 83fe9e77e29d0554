/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The encoder object on its own: what a fresh object reports, and what its
// text setters keep, as the recording test SDK receives it in the set-up
// step that uses the text, with the code each setter leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/step_fixture.h"
#include "support/trace_recorder.h"

namespace {

using namespace fakesdk;

TEST(EncoderObject, AFreshObjectHasNoErrorNoEncodedTimeAndNoEncodeRunning) {
    CVantrope encoder;
    EXPECT_EQ(encoder.GetLastError(), 0u);
    EXPECT_EQ(encoder.GetEncodedTimeStamp(), 0);
    EXPECT_EQ(encoder.DetectEncodeDone(), 1);
}

// The longest text each field holds, and one unit more.
const std::string kLongestPath(259, 'x');
const std::string kTooLongPath = kLongestPath + "y";
const std::string kLongestName(63, 'n');
const std::string kTooLongName(64, 'm');

struct StoredText {
    const char* name;
    // The setter calls, in order.
    std::function<void(CVantrope&)> set;
    unsigned int code;  // the last error they leave
    int step;           // the set-up step that hands the text to the SDK
    std::string call;   // how the SDK receives it there
};

class StoredTexts : public StepTest, public testing::WithParamInterface<StoredText> {};

TEST_P(StoredTexts, ReachTheSdkAsTheSettersLeftThem) {
    const StoredText& c = GetParam();
    // Audiences the stored names can match, each one only itself; index 0
    // is the fallback of a name that matches none.
    const char* audiences[] = {"no name matched", "56k Dial-up Modem", "LAN", kLongestName.c_str(),
                               kTooLongName.c_str()};
    FakeSdkSetAudiences(audiences, 5);
    c.set(encoder_);
    EXPECT_EQ(encoder_.GetLastError(), c.code);
    Texts calls;
    EXPECT_GE(Run(c.step, &calls), 0);
    EXPECT_THAT(calls, testing::Contains(c.call));
}

std::function<void(CVantrope&)> Paths(std::vector<const char*> paths) {
    return [paths](CVantrope& e) {
        for (const char* path : paths) {
            EXPECT_EQ(e.SetOutputPath(path != nullptr ? Wide(path).c_str() : nullptr), 1) << "always 1";
        }
    };
}

// Each setter call with a text, or with null where the text is null.
template <void (CVantrope::*Set)(const VtChar*)>
std::function<void(CVantrope&)> Names(std::vector<const char*> names) {
    return [names](CVantrope& e) {
        for (const char* name : names) {
            (e.*Set)(name != nullptr ? Wide(name).c_str() : nullptr);
        }
    };
}

std::string Filename(const std::string& path) { return "PropertyBag.SetString(filename," + path + ")"; }
std::string Audience(const std::string& name) { return "MediaProfile.AddAudience(" + name + ")"; }
std::string VideoMode(const char* mode) { return std::string("MediaProfile.SetString(videoMode,") + mode + ")"; }

const auto Audiences = Names<&CVantrope::SetAudiences>;
const auto Qualities = Names<&CVantrope::SetPictureQuality>;

INSTANTIATE_TEST_SUITE_P(
    Encoder, StoredTexts,
    testing::Values(
        // A null or empty path is refused with a code that a stored path does not clear.
        StoredText{"PathAfterANullOne", Paths({nullptr, "a.rm"}), 0x45db003u, kDestination, Filename("a.rm")},
        StoredText{"EmptyPathKeepsTheEarlierOne", Paths({"a.rm", ""}), 0x45db003u, kDestination, Filename("a.rm")},
        StoredText{"LongestPath", Paths({kLongestPath.c_str()}), 0u, kDestination, Filename(kLongestPath)},
        StoredText{"TooLongPathKeepsTheEarlierOne", Paths({kLongestPath.c_str(), kTooLongPath.c_str()}), 0x45eb003u,
                   kDestination, Filename(kLongestPath)},
        // Names: null or empty changes nothing and leaves no code.
        StoredText{"EmptyAudienceKeepsTheEarlierOne", Audiences({"56k Dial-up Modem", nullptr, ""}), 0u, kAudiences,
                   Audience("56k Dial-up Modem")},
        StoredText{"ShorterAudienceReplacesTheWholeName", Audiences({"56k Dial-up Modem", "LAN"}), 0u, kAudiences,
                   Audience("LAN")},
        StoredText{"LongestAudience", Audiences({kLongestName.c_str()}), 0u, kAudiences, Audience(kLongestName)},
        StoredText{"TooLongAudienceKeepsTheEarlierOne", Audiences({kLongestName.c_str(), kTooLongName.c_str()}),
                   0x45fb003u, kAudiences, Audience(kLongestName)},
        StoredText{"EmptyPictureQualityKeepsTheEarlierOne", Qualities({"smooth", nullptr, ""}), 0u, kMediaProfile,
                   VideoMode("smooth")},
        StoredText{"ShorterPictureQualityReplacesTheWholeName", Qualities({"sharpslideshow", "smooth"}), 0u,
                   kMediaProfile, VideoMode("smooth")},
        StoredText{"LongestPictureQuality", Qualities({"smooth", kLongestName.c_str()}), 0u, kMediaProfile,
                   VideoMode("sharp")},
        StoredText{"TooLongPictureQualityKeepsTheEarlierOne", Qualities({"smooth", kTooLongName.c_str()}), 0x460b003u,
                   kMediaProfile, VideoMode("smooth")}),
    [](const testing::TestParamInfo<StoredText>& info) { return std::string(info.param.name); });

}  // namespace
