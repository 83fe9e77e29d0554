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
#include <cmath>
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
constexpr int kNarrowband64k = 1;   // 32 kbit/s of video, 10 fps, 240x180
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

// Contents of the rate test: the moving pattern, the pattern under grain
// that changes every frame, which predicts poorly, and a page of text that
// scrolls up into a blank window, as a desktop does: its first picture is
// cheap and its last, a key frame of text, is dear.
enum class Content { kPattern, kGrain, kScrollingText };

struct RateCase {
    const char* name;
    Content content;
    int width;
    int height;
    double fps;
    int audience;
    double video_rate;  // the audience's, bits a second
    double seconds;
};

void PrintTo(const RateCase& input, std::ostream* out) { *out << input.name; }

// At narrowband-64k a page of text costs more than the coarsest quantiser
// holds at 240x180: the pictures are softened, and frames skipped if need be.
const RateCase kRateCases[] = {
    {"pattern", Content::kPattern, 176, 144, 15.0, kIsdn128k, 80000.0, 3.0},
    {"grain", Content::kGrain, 176, 144, 15.0, kIsdn128k, 80000.0, 3.0},
    {"text_at_the_coarsest_quantiser", Content::kScrollingText, 240, 180, 10.0, kNarrowband64k, 32000.0, 6.0},
};

// Black glyphs of 5x7 dots in cells of 6x12 on white, line after line of a
// page that enters from the window's bottom edge, 3 rows a frame (B, G, R,
// 0, rows bottom-up).
std::vector<std::uint8_t> ScrollingText(int width, int height, int index) {
    constexpr int kCellWidth = 6;
    constexpr int kLineHeight = 12;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4, 255);
    const int page_top = height - 3 * index;  // where the page's first line is in the window
    for (int y = std::max(0, page_top); y < height; ++y) {
        const int line = (y - page_top) / kLineHeight;
        const int dot_row = (y - page_top) % kLineHeight;
        if (dot_row >= 7) continue;
        for (int x = 0; x + kCellWidth <= width; ++x) {
            const int cell = x / kCellWidth;
            const int dot_column = x % kCellWidth;
            if (dot_column >= 5) continue;
            // The same dots for a glyph in every frame.
            const std::uint32_t seed = static_cast<std::uint32_t>(line * 1000 + cell) * 2654435761u;
            if (((seed >> (dot_row * 5 + dot_column) % 29) & 1) != 0 && (seed >> 29) != 0) {
                std::uint8_t* pixel = &frame[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
        }
    }
    return frame;
}

std::vector<std::uint8_t> Grained(std::vector<std::uint8_t> frame, std::mt19937& random) {
    std::uniform_int_distribution<int> grain(-24, 24);
    for (std::uint8_t& byte : frame) {
        byte = static_cast<std::uint8_t>(std::clamp(byte + grain(random), 0, 255));
    }
    return frame;
}

class SdkRv40Rate : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<RateCase> {};

// A few seconds keep to the audience's video rate within 10 %, a key
// frame each second; every frame is in the file but those the job counts
// as skipped for the rate.
TEST_P(SdkRv40Rate, VideoKeepsToTheAudienceRate) {
    const RateCase& input = GetParam();
    JobOptions options = Options(std::string("rv40_rate_") + input.name + ".rm");
    options.width = input.width;
    options.height = input.height;
    options.fps = input.fps;
    options.audience = input.audience;
    options.audio = false;
    options.key_frame_interval_s = 1.0;
    options.video_codec = "rv40";
    const int frames = static_cast<int>(input.seconds * input.fps);
    std::int32_t skipped = 0;
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.Start(), 0);
        std::mt19937 random(5);
        for (int i = 0; i < frames; ++i) {
            if (input.content == Content::kPattern) {
                ASSERT_GE(job.SendFrame(i), 0);
            } else if (input.content == Content::kScrollingText) {
                ASSERT_GE(job.SendVideo(ScrollingText(options.width, options.height, i)), 0);
            } else {
                ASSERT_GE(job.SendVideo(Grained(test_media::PatternFrame(options.width, options.height, i), random)),
                          0);
            }
        }
        ASSERT_GE(job.End(), 0);
        ASSERT_GE(job.job()->GetFlag(producer::property::kFramesSkippedForRate, &skipped), 0);
        job.Release();
    }
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_LE(skipped, frames / 2) << "never two in a row";
    ASSERT_EQ(facts.video.packet_bytes.size() + static_cast<std::size_t>(skipped), static_cast<std::size_t>(frames));
    const double bits = 8.0 * std::accumulate(facts.video.packet_bytes.begin(), facts.video.packet_bytes.end(), 0.0);
    const double rate = bits * options.fps / frames;
    RecordProperty("bits_per_second", std::to_string(static_cast<int>(rate)));
    RecordProperty("frames_skipped_for_rate", std::to_string(skipped));
    EXPECT_NEAR(rate, input.video_rate, 0.1 * input.video_rate) << "bits a second";
}

INSTANTIATE_TEST_SUITE_P(Contents, SdkRv40Rate, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// A recording that opens on a page of text at an audience whose rate holds
// it: the first key frame may take more than a key frame's share (the
// start-up latency pays for it), so its text is coded, not softened away,
// and the pictures after keep it.
TEST_F(SdkRv40Rate, APageOfTextFromTheFirstFrameKeepsItsDetail) {
    JobOptions options = Options("rv40_text_from_the_start.rm");
    options.width = 640;
    options.height = 480;
    options.fps = 30.0;
    options.audience = kBroadband512k;
    options.audio = false;
    options.video_codec = "rv40";
    constexpr int kFrames = 30;
    const auto page = [&](int i) { return ScrollingText(options.width, options.height, options.height / 3 + i); };
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.Start(), 0);
        for (int i = 0; i < kFrames; ++i) ASSERT_GE(job.SendVideo(page(i)), 0);
        ASSERT_GE(job.End(), 0);
        job.Release();
    }
    int width = 0;
    int height = 0;
    const std::vector<std::vector<std::uint8_t>> pictures =
        media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
    for (const int i : {0, kFrames / 2}) {
        // The page's rows bottom-up, the decoded picture's top first.
        const std::vector<std::uint8_t> bottom_up = page(i);
        std::vector<std::uint8_t> top_first(bottom_up.size());
        const std::size_t row = static_cast<std::size_t>(options.width) * 4;
        for (int y = 0; y < options.height; ++y) {
            std::copy_n(&bottom_up[(options.height - 1 - y) * row], row, &top_first[y * row]);
        }
        EXPECT_GT(test_media::Psnr(pictures[static_cast<std::size_t>(i)], width, top_first, options.width,
                                   options.width, options.height),
                  20.0)
            << "picture " << i;
    }
}

// Black and white dots, each its own, scrolling up a row a frame (as a
// cellular pattern does), rows bottom-up: every predicted frame costs more
// than its share at the coarsest quantiser, and softened the dots are lost
// whole, leaving grey.
std::vector<std::uint8_t> ScrollingDots(int width, int height, int index) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The same dot for a row of the pattern in every frame.
            const auto row = static_cast<std::uint32_t>(height - 1 - y + index);
            const std::uint32_t seed = (row * 7919u + static_cast<std::uint32_t>(x)) * 2654435761u;
            if ((seed >> 16 & 1) != 0) {
                std::uint8_t* pixel = &frame[(static_cast<std::size_t>(y) * width + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
        }
    }
    return frame;
}

// Where the guard's skips hold the stream near its buffer, pictures whose
// detail softening would lose whole are not softened: the frames written
// keep their dots, the skips are counted, and the stream stays within the
// rate and the buffer a player fills before it starts. Both codecs, each
// at a size where every predicted frame runs over at the coarsest
// quantiser (rv20 codes the dots of 80x64 within their share).
struct DotsCase {
    const char* codec;
    int width;
    int height;
};

void PrintTo(const DotsCase& dots, std::ostream* out) { *out << dots.codec; }

class SdkScrollingDots : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<DotsCase> {};

TEST_P(SdkScrollingDots, AreSkippedForTheRateNotSoftenedAway) {
    JobOptions options = Options(std::string(GetParam().codec) + "_scrolling_dots.rm");
    options.width = GetParam().width;
    options.height = GetParam().height;
    options.fps = 10.0;
    options.audience = kNarrowband64k;
    options.audio = false;
    options.video_codec = GetParam().codec;
    // A buffer of a second, which the first key frame fills.
    options.startup_latency_s = 1.0;
    // Less than the 2 s between key frames that pictures this small get.
    constexpr int kFrames = 19;
    constexpr double kVideoRate = 32000.0;
    constexpr double kStartupLatencySeconds = 1.0;
    std::int32_t skipped = 0;
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.Start(), 0);
        for (int i = 0; i < kFrames; ++i) ASSERT_GE(job.SendVideo(ScrollingDots(options.width, options.height, i)), 0);
        ASSERT_GE(job.End(), 0);
        ASSERT_GE(job.job()->GetFlag(producer::property::kFramesSkippedForRate, &skipped), 0);
        job.Release();
    }
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    ASSERT_EQ(facts.video.packet_bytes.size() + static_cast<std::size_t>(skipped), static_cast<std::size_t>(kFrames));
    const double bits = 8.0 * std::accumulate(facts.video.packet_bytes.begin(), facts.video.packet_bytes.end(), 0.0);
    const double seconds = kFrames / options.fps;
    RecordProperty("bits_per_second", std::to_string(static_cast<int>(bits / seconds)));
    RecordProperty("frames_skipped_for_rate", std::to_string(skipped));
    // The guard lets a key frame run up to a second beyond the buffer.
    EXPECT_LE(bits, kVideoRate * (seconds + kStartupLatencySeconds + 1.0)) << "within the rate and the buffer";
    int width = 0;
    int height = 0;
    const std::vector<std::vector<std::uint8_t>> pictures =
        media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), facts.video.packet_ms.size());
    // Each predicted picture against the source frame of its time.
    double least = 1e9;
    double sum = 0.0;
    for (std::size_t i = 1; i + 1 < pictures.size(); ++i) {
        const auto number =
            static_cast<int>(std::lround(static_cast<double>(facts.video.packet_ms[i]) * options.fps / 1000.0));
        const std::vector<std::uint8_t> bottom_up = ScrollingDots(options.width, options.height, number);
        std::vector<std::uint8_t> top_first(bottom_up.size());
        const std::size_t row = static_cast<std::size_t>(options.width) * 4;
        for (int y = 0; y < options.height; ++y) {
            std::copy_n(&bottom_up[(options.height - 1 - y) * row], row, &top_first[y * row]);
        }
        const double psnr =
            test_media::Psnr(pictures[i], width, top_first, options.width, options.width, options.height);
        least = std::min(least, psnr);
        sum += psnr;
    }
    RecordProperty("least_psnr", std::to_string(least));
    RecordProperty("mean_psnr", std::to_string(sum / static_cast<double>(pictures.size() - 2)));
    // Softened, the dots would be grey: 6 dB.
    EXPECT_GT(sum / static_cast<double>(pictures.size() - 2), 14.0) << "mean PSNR";
    EXPECT_GT(least, 12.0) << "least PSNR";
}

INSTANTIATE_TEST_SUITE_P(Codecs, SdkScrollingDots,
                         ::testing::Values(DotsCase{"rv40", 80, 64}, DotsCase{"rv20", 112, 96}));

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
