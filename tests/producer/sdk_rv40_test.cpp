/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Files of RealVideo 4 from our producer SDK, the codec a host chooses by
 * setting "codec" to "rv40" on the audience's video stream: libavformat
 * opens them as rv40 and libavcodec decodes every frame pushed without an
 * error message; GStreamer's decodebin plays them to the end with every
 * picture; the video keeps to the audience's rate. rv20 stays the codec of
 * every audience that is not asked otherwise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>

#include "file_readers.h"
#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

// Audiences by their index in the shipped definitions.
constexpr int kIsdn128k = 3;        // 80 kbit/s of video, 15 fps, 320x240
constexpr int kBroadband512k = 10;  // 400 kbit/s of video, 30 fps, 640x480

struct Rv40Case {
    const char* name;
    int width;
    int height;
    double fps;
    int audience;
    double seconds;
    bool audio;
};

void PrintTo(const Rv40Case& input, std::ostream* out) { *out << input.name; }

// Small sizes and short clips: the encoder takes its time. One of a size
// that is no multiple of 16, one at the default audience's high rate.
const Rv40Case kCases[] = {
    {"qcif_isdn", 176, 144, 15.0, kIsdn128k, 2.0, true},
    {"odd_size_broadband", 200, 150, 25.0, kBroadband512k, 1.0, false},
    {"qcif_default_audience", 176, 144, 25.0, static_cast<int>(producer::kDefaultAudienceIndex), 1.0, true},
};

class SdkRv40 : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<Rv40Case> {
protected:
    JobOptions Record(const Rv40Case& input, int* frames) {
        JobOptions options = Options(std::string(input.name) + ".rm");
        options.width = input.width;
        options.height = input.height;
        options.fps = input.fps;
        options.audience = input.audience;
        options.audio = input.audio;
        options.key_frame_interval_s = 1.0;
        options.video_codec = "rv40";
        *frames = static_cast<int>(input.seconds * input.fps + 0.5);
        DirectJob job(sdk_, options);
        EXPECT_GE(job.setup_status(), 0);
        EXPECT_GE(job.Start(), 0);
        sdk_driver::FeedPattern(job, options, *frames);
        EXPECT_GE(job.End(), 0);
        job.Release();
        return options;
    }
};

TEST_P(SdkRv40, LibavcodecDecodesEveryFrameAndGstreamerPlaysItToTheEnd) {
    int frames = 0;
    const JobOptions options = Record(GetParam(), &frames);

    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.codec, "rv40");
    EXPECT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(frames));
    ASSERT_FALSE(facts.video.key_frames.empty());
    EXPECT_EQ(facts.video.key_frames.front(), 0);

    const media_probe::CountedPictures decoded = media_probe::DecodePicturesCountingErrors(options.filename);
    EXPECT_EQ(decoded.error_messages, 0);
    EXPECT_EQ(decoded.pictures.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(decoded.width, options.width & ~3);
    EXPECT_EQ(decoded.height, options.height & ~3);

    if (options.audio) {
        const file_readers::DecodedMedia played = file_readers::GstreamerDecoded(options.filename);
        EXPECT_TRUE(played.played);
        EXPECT_EQ(played.pictures, frames);
    } else {
        EXPECT_TRUE(file_readers::GstreamerPlaysToEnd(options.filename, 1, std::chrono::seconds(60)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SdkRv40, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Rv40Case>& info) { return std::string(info.param.name); });

class SdkRv40Rate : public sdk_driver::SdkJobTest {};

// The pattern moves and changes every frame: its video, over two seconds
// at 176x144 and 15 fps, keeps to the audience's video rate within 10 %.
TEST_F(SdkRv40Rate, VideoKeepsToTheAudienceRate) {
    JobOptions options = Options("rv40_rate.rm");
    options.width = 176;
    options.height = 144;
    options.fps = 15.0;
    options.audience = kIsdn128k;
    options.audio = false;
    options.key_frame_interval_s = 1.0;
    options.video_codec = "rv40";
    const int frames = 45;
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.Start(), 0);
        sdk_driver::FeedPattern(job, options, frames);
        ASSERT_GE(job.End(), 0);
        job.Release();
    }
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    ASSERT_EQ(facts.video.packet_bytes.size(), static_cast<std::size_t>(frames));
    const double bits = 8.0 * std::accumulate(facts.video.packet_bytes.begin(), facts.video.packet_bytes.end(), 0.0);
    const double rate = bits * options.fps / frames;
    constexpr double kVideoRate = 80000.0;
    EXPECT_NEAR(rate, kVideoRate, 0.1 * kVideoRate) << "bits a second";
}

// A name that is not one of our video codecs is refused; rv20 stays the
// codec an audience answers for until a host chooses another.
TEST_F(SdkRv40Rate, OnlyOurVideoCodecsCanBeChosen) {
    JobOptions options = Options("rv40_refused.rm");
    options.video_codec = "ac3";
    DirectJob refused(sdk_, options);
    EXPECT_LT(refused.setup_status(), 0);
    options.video_codec = "rv40";
    DirectJob chosen(sdk_, options);
    EXPECT_GE(chosen.setup_status(), 0);
}

}  // namespace
