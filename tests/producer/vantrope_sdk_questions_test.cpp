/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library's questions of our producer SDK (GetAudienceCount,
 * GetAudienceInfo, GetCodedVideoSize): what CVantrope reads through the
 * SDK's interface is what our SDK's audience definitions beside this test
 * program say, and its coded size is our SDK's rule. The SDK is unloaded
 * after each question, and an encode after them runs as ever.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "../support/poll.h"
#include "audience_catalog.h"
#include "vantropeu.h"

namespace {

// Flushes the video, waits for the encode to end and gives its statistics.
VtEncodeStatistics FinishedEncodeStatistics(CVantrope& encoder) {
    encoder.FlushVideo();
    PollUntil([&] { return encoder.DetectEncodeDone() != 0; }, std::chrono::seconds(120));
    EXPECT_EQ(encoder.DetectEncodeDone(), 1);
    VtEncodeStatistics statistics{};
    statistics.size = sizeof statistics;
    encoder.GetStatistics(&statistics);
    return statistics;
}

std::string ExecutableFolder() {
    char path[PATH_MAX] = {0};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, length > 0 ? static_cast<size_t>(length) : 0);
    return exe.substr(0, exe.find_last_of('/') + 1);
}

std::vector<audience_catalog::AudienceDefinition> Definitions() {
    std::vector<audience_catalog::AudienceDefinition> audiences;
    std::string error;
    EXPECT_TRUE(audience_catalog::Load(ExecutableFolder() + audience_catalog::kPathBesideExecutable, audiences, &error))
        << error;
    return audiences;
}

std::string Narrow(const VtChar* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(VantropeSdkQuestions, TheAudiencesAreOurSdksDefinitionsWithTheirRatesCapsAndCodec) {
    const std::vector<audience_catalog::AudienceDefinition> definitions = Definitions();
    ASSERT_FALSE(definitions.empty());
    CVantrope encoder;
    ASSERT_EQ(encoder.GetAudienceCount(), static_cast<int>(definitions.size()))
        << std::hex << encoder.GetLastError() << " " << encoder.GetFailureReason();
    for (size_t i = 0; i < definitions.size(); ++i) {
        const audience_catalog::AudienceDefinition& d = definitions[i];
        SCOPED_TRACE(d.name);
        VtAudienceInfo info{};
        info.size = sizeof info;
        ASSERT_EQ(encoder.GetAudienceInfo(static_cast<int>(i), &info), static_cast<int>(sizeof info));
        EXPECT_EQ(Narrow(info.name), d.name);
        EXPECT_EQ(info.total_bps, d.total_bps);
        EXPECT_EQ(info.video_bps, d.video_bps);
        EXPECT_EQ(info.audio_bps, d.audio_bps);
        EXPECT_EQ(info.max_width, d.max_width);
        EXPECT_EQ(info.max_height, d.max_height);
        EXPECT_DOUBLE_EQ(info.max_fps, d.max_fps);
        EXPECT_NE(std::string(info.video_codec), "") << "our SDK names its codec";
    }
    EXPECT_EQ(encoder.GetLastError(), 0u);
}

TEST(VantropeSdkQuestions, TheCodedSizeIsOurSdksRuleAndAnEncodeAfterwardsRuns) {
    const std::vector<audience_catalog::AudienceDefinition> definitions = Definitions();
    ASSERT_FALSE(definitions.empty());
    CVantrope encoder;
    for (const audience_catalog::AudienceDefinition& d : {definitions.front(), definitions.back()}) {
        SCOPED_TRACE(d.name);
        for (const auto& asked : {audience_catalog::FrameSize{1921, 1081}, audience_catalog::FrameSize{321, 241}}) {
            int width = 0;
            int height = 0;
            ASSERT_EQ(encoder.GetCodedVideoSize(Utf16(d.name).c_str(), asked.width, asked.height, &width, &height), 1);
            EXPECT_EQ((audience_catalog::FrameSize{width, height}),
                      audience_catalog::CodedFrameSize(asked.width, asked.height, d.max_width, d.max_height));
        }
    }

    // Questions leave nothing behind: the encode loads the SDK afresh.
    const std::string path = std::string("/tmp/vantropeu_questions_") + std::to_string(getpid()) + ".rm";
    encoder.SetOutputPath(Utf16(path).c_str());
    encoder.SetVideoSize(64, 48);
    ASSERT_EQ(encoder.Encode(0, nullptr), 1) << std::hex << encoder.GetLastError() << " " << encoder.GetFailureReason();
    std::vector<unsigned char> frame(64 * 48 * 4, 0x80);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(encoder.PushVideoRGBData(64, 48, 64 * 4, frame.data()), 1);
    const VtEncodeStatistics s = FinishedEncodeStatistics(encoder);
    EXPECT_EQ(s.video_frames_sent, 5);
    unlink(path.c_str());
}

// The library's planar push through our SDK: every picture reaches the file.
TEST(VantropeSdkQuestions, PlanarPicturesPushedThroughTheLibraryReachTheFile) {
    CVantrope encoder;
    const std::string path = std::string("/tmp/vantropeu_planar_") + std::to_string(getpid()) + ".rm";
    encoder.SetOutputPath(Utf16(path).c_str());
    encoder.SetVideoSize(66, 50);  // chroma planes of 33 x 25
    ASSERT_EQ(encoder.SetVideoFormat(VT_VIDEO_YUV420), 1);
    ASSERT_EQ(encoder.Encode(0, nullptr), 1) << std::hex << encoder.GetLastError() << " " << encoder.GetFailureReason();
    std::vector<unsigned char> y(80 * 50, 0x60);
    std::vector<unsigned char> u(40 * 25, 0x70);
    std::vector<unsigned char> v(40 * 25, 0x90);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(encoder.PushVideoYUV420Data(66, 50, y.data(), 80, u.data(), 40, v.data(), 40), 1);
    }
    const VtEncodeStatistics s = FinishedEncodeStatistics(encoder);
    EXPECT_EQ(s.video_frames_sent, 5);
    EXPECT_EQ(s.video_frames_in_file, 5);
    EXPECT_EQ(encoder.GetLastError(), 0u) << encoder.GetFailureReason();
    unlink(path.c_str());
}

// A host whose window is resized mid-encode pushes frames of other sizes:
// the library states each new size on the pin, and our SDK scales those
// frames to the size coded since the start, so every one reaches the file.
TEST(VantropeSdkQuestions, FramesOfAnotherSizeThanSetVideoSizeReachTheFile) {
    CVantrope encoder;
    const std::string path = std::string("/tmp/vantropeu_resized_") + std::to_string(getpid()) + ".rm";
    encoder.SetOutputPath(Utf16(path).c_str());
    encoder.SetVideoSize(64, 48);
    ASSERT_EQ(encoder.Encode(0, nullptr), 1) << std::hex << encoder.GetLastError() << " " << encoder.GetFailureReason();
    const struct { unsigned int width, height; } sizes[] = {{64, 48}, {32, 24}, {96, 40}, {64, 48}};
    for (const auto& size : sizes) {
        std::vector<unsigned char> frame(size.width * size.height * 4, 0x80);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(encoder.PushVideoRGBData(size.width, size.height, size.width * 4, frame.data()), 1);
    }
    const VtEncodeStatistics s = FinishedEncodeStatistics(encoder);
    EXPECT_EQ(s.video_frames_sent, 12);
    EXPECT_EQ(s.video_frames_in_file, 12);
    EXPECT_EQ(encoder.GetLastError(), 0u) << encoder.GetFailureReason();
    unlink(path.c_str());
}

}  // namespace
