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

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "file_readers.h"
#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_media.h"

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

// Contents of the rate test: the moving pattern, and the pattern under
// grain that changes every frame, which predicts poorly.
enum class Content { kPattern, kGrain };

struct RateCase {
    const char* name;
    Content content;
};

void PrintTo(const RateCase& input, std::ostream* out) { *out << input.name; }

const RateCase kRateCases[] = {{"pattern", Content::kPattern}, {"grain", Content::kGrain}};

std::vector<std::uint8_t> Grained(std::vector<std::uint8_t> frame, std::mt19937& random) {
    std::uniform_int_distribution<int> grain(-24, 24);
    for (std::uint8_t& byte : frame) {
        byte = static_cast<std::uint8_t>(std::clamp(byte + grain(random), 0, 255));
    }
    return frame;
}

class SdkRv40Rate : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<RateCase> {};

// Three seconds at 176x144 and 15 fps keep to the audience's video rate
// (80 kbit/s) within 10 %, a key frame each second.
TEST_P(SdkRv40Rate, VideoKeepsToTheAudienceRate) {
    JobOptions options = Options(std::string("rv40_rate_") + GetParam().name + ".rm");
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
        std::mt19937 random(5);
        for (int i = 0; i < frames; ++i) {
            if (GetParam().content == Content::kPattern) {
                ASSERT_GE(job.SendFrame(i), 0);
            } else {
                ASSERT_GE(job.SendVideo(Grained(test_media::PatternFrame(options.width, options.height, i), random)),
                          0);
            }
        }
        ASSERT_GE(job.End(), 0);
        job.Release();
    }
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    ASSERT_EQ(facts.video.packet_bytes.size(), static_cast<std::size_t>(frames));
    const double bits = 8.0 * std::accumulate(facts.video.packet_bytes.begin(), facts.video.packet_bytes.end(), 0.0);
    const double rate = bits * options.fps / frames;
    constexpr double kVideoRate = 80000.0;
    RecordProperty("bits_per_second", std::to_string(static_cast<int>(rate)));
    EXPECT_NEAR(rate, kVideoRate, 0.1 * kVideoRate) << "bits a second";
}

INSTANTIATE_TEST_SUITE_P(Contents, SdkRv40Rate, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

class SdkRv40Choice : public sdk_driver::SdkJobTest {};

// A name that is not one of our video codecs is refused; rv20 stays the
// codec an audience answers for until a host chooses another.
TEST_F(SdkRv40Choice, OnlyOurVideoCodecsCanBeChosen) {
    JobOptions options = Options("rv40_refused.rm");
    options.video_codec = "ac3";
    DirectJob refused(sdk_, options);
    EXPECT_LT(refused.setup_status(), 0);
    options.video_codec = "rv40";
    DirectJob chosen(sdk_, options);
    EXPECT_GE(chosen.setup_status(), 0);
}

}  // namespace
