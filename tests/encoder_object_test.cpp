// The encoder object on its own: defaults, setters, flags, getters.
#include <gtest/gtest.h>

#include <string>

#include "support/internals.h"
#include "support/trace_recorder.h"

namespace {

TEST(EncoderObject, FreshObjectHasItsDefaults) {
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    EXPECT_EQ(encoder.GetLastError(), 0u);
    EXPECT_EQ(encoder.GetEncodedTimeStamp(), 0);
    EXPECT_EQ(in.video_width(), 320);
    EXPECT_EQ(in.video_height(), 240);
    EXPECT_EQ(in.video_fps(), 25.0f);
    EXPECT_EQ(in.audio_channels(), 2);
    EXPECT_EQ(in.sample_rate(), 44100);
    EXPECT_EQ(in.running(), 1);
    EXPECT_EQ(in.preview_on(), 0);
    EXPECT_EQ(encoder.DetectEncodeDone(), 1);
    EXPECT_EQ(traces.Texts(), std::vector<std::string>{"CVantrope~ sizeof:" + std::to_string(sizeof(CVantrope))});
}

TEST(EncoderObject, DestructorWritesItsTrace) {
    TraceRecorder traces;
    { CVantrope encoder; }
    EXPECT_TRUE(traces.Contains("CLorrimat::~CLorrimat"));
}

TEST(EncoderObject, OutputPathRefusesNullEmptyAndTooLong) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    EXPECT_EQ(encoder.SetOutputPath(nullptr), 1);
    EXPECT_EQ(encoder.GetLastError(), 0x45db003u);
    EXPECT_EQ(encoder.SetOutputPath(Wide("a.rm").c_str()), 1);
    EXPECT_EQ(Narrow(in.output_path()), "a.rm");
    EXPECT_EQ(encoder.GetLastError(), 0x45db003u) << "a success clears no code";
    EXPECT_EQ(encoder.SetOutputPath(Wide("").c_str()), 1);
    EXPECT_EQ(Narrow(in.output_path()), "a.rm");

    // 259 characters fit with the terminator; 260 do not and change nothing.
    const std::string longest(259, 'x');
    encoder.SetOutputPath(Wide(longest).c_str());
    EXPECT_EQ(Narrow(in.output_path()), longest);
    encoder.SetOutputPath(Wide(longest + "y").c_str());
    EXPECT_EQ(Narrow(in.output_path()), longest);
    EXPECT_EQ(encoder.GetLastError(), 0x45eb003u);
}

struct NameSetter {
    const char* name;
    void (CVantrope::*set)(const VtChar*);
    VtChar* (CVantropeInternals::*field)();
    unsigned int too_long_code;
};

class NameSetters : public testing::TestWithParam<NameSetter> {};

TEST_P(NameSetters, EmptyChangesNothingAndShorterReplacesWhole) {
    const NameSetter& s = GetParam();
    CVantrope encoder;
    CVantropeInternals in(encoder);
    (encoder.*s.set)(Wide("56k Dial-up Modem").c_str());
    (encoder.*s.set)(nullptr);
    (encoder.*s.set)(Wide("").c_str());
    EXPECT_EQ(Narrow((in.*s.field)()), "56k Dial-up Modem");
    (encoder.*s.set)(Wide("LAN").c_str());
    EXPECT_EQ(Narrow((in.*s.field)()), "LAN");
    EXPECT_EQ(encoder.GetLastError(), 0u);

    (encoder.*s.set)(Wide(std::string(63, 'n')).c_str());
    EXPECT_EQ(Narrow((in.*s.field)()), std::string(63, 'n'));
    (encoder.*s.set)(Wide(std::string(64, 'm')).c_str());
    EXPECT_EQ(Narrow((in.*s.field)()), std::string(63, 'n'));
    EXPECT_EQ(encoder.GetLastError(), s.too_long_code);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, NameSetters,
    testing::Values(NameSetter{"Audience", &CVantrope::SetAudiences, &CVantropeInternals::audience, 0x45fb003u},
                    NameSetter{"PictureQuality", &CVantrope::SetPictureQuality,
                               &CVantropeInternals::picture_quality, 0x460b003u}),
    [](const testing::TestParamInfo<NameSetter>& info) { return std::string(info.param.name); });

TEST(EncoderObject, SizeAndRateAreStoredUnchecked) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    EXPECT_EQ(encoder.SetVideoSize(0, -5), 1);
    encoder.SetVideoFps(-1.5f);
    EXPECT_EQ(in.video_width(), 0);
    EXPECT_EQ(in.video_height(), -5);
    EXPECT_EQ(in.video_fps(), -1.5f);
}

TEST(EncoderObject, FlagOperationsRaiseTheirFlags) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    encoder.FlushAudio();
    encoder.FlushVideo();
    encoder.Stop();
    EXPECT_EQ(in.flush_audio(), 1);
    EXPECT_EQ(in.flush_video(), 1);
    EXPECT_EQ(in.stop(), 1);
}

}  // namespace
