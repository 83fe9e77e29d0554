/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Pictures that are hard to code: every one reaches the file, at the
 * coarsest quantiser and split over packets if need be; where even that
 * cannot hold the audience's rate, frames are skipped for it, never two in
 * a row, and the job counts them. The video rate guard's rule first, then
 * files through the SDK's pins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_sources.h"
#include "video_rate_guard.h"

namespace {

using encsession::VideoRateGuard;
using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

struct GuardCase {
    const char* name;
    VideoRateGuard guard;
    std::int64_t frame_bits;  // every frame's
    bool at_coarsest;
    const char* expected;  // w: written, s: skipped for the rate
};

// A share of 100 bits a frame and a tolerance of 300.
TEST(VideoRateGuard, SkipsOnlyWhereTheEncoderCannotHoldTheRateAndNeverTwoInARow) {
    const GuardCase cases[] = {
        {"ten shares at the coarsest", VideoRateGuard(100, 300), 1000, true, "wswswswswswsws"},
        {"one share at the coarsest", VideoRateGuard(100, 300), 100, true, "wwwwwwwwwwwwww"},
        {"ten shares above the coarsest", VideoRateGuard(100, 300), 1000, false, "wwwwwwwwwwwwww"},
        {"a guard that holds nothing", VideoRateGuard(), 1000, true, "wwwwwwwwwwwwww"},
    };
    for (GuardCase c : cases) {
        std::string pattern;
        for (std::size_t i = 0; i < std::string(c.expected).size(); ++i) {
            const bool skip = c.guard.SkipNext();
            pattern += skip ? 's' : 'w';
            if (!skip) {
                c.guard.Spent(c.frame_bits, c.at_coarsest);
            }
        }
        EXPECT_EQ(pattern, c.expected) << c.name;
        EXPECT_EQ(c.guard.frames_skipped(), static_cast<std::int64_t>(std::count(pattern.begin(), pattern.end(), 's')))
            << c.name;
    }
}

// A short stretch held back by earlier savings: a few hard frames after a
// quiet stretch are all written.
TEST(VideoRateGuard, AQuietStretchSavesUpForAHardOne) {
    VideoRateGuard guard(100, 300);
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(guard.SkipNext());
        guard.Spent(0, true);
    }
    // 300 saved, 300 tolerated: six frames of 200 run 600 ahead at most.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(guard.SkipNext()) << "hard frame " << i;
        guard.Spent(200, true);
    }
}

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFps = 30.0;

class SdkHardPictures : public sdk_driver::SdkJobTest {
protected:
    JobOptions HardOptions(const std::string& name) {
        JobOptions options = Options(name);
        options.width = kWidth;
        options.height = kHeight;
        options.fps = kFps;
        return options;
    }

    // Sends frames of an FFmpeg source, with the tone beside them, and
    // ends the streams; the job's count of frames skipped for the rate.
    std::int32_t Encode(const JobOptions& options, const std::string& source, int frames,
                        std::int32_t* audio_left_out) {
        DirectJob job(sdk_, options);
        EXPECT_GE(job.setup_status(), 0);
        EXPECT_GE(job.Start(), 0);
        test_sources::FilterFrames pictures(source, kWidth, kHeight);
        EXPECT_TRUE(pictures.opened()) << pictures.error();
        std::vector<std::uint8_t> frame;
        for (int i = 0; i < frames && pictures.Next(frame); ++i) {
            EXPECT_GE(job.SendVideo(frame), 0) << "frame " << i;
            EXPECT_GE(job.SendAudio(static_cast<int>(options.sample_rate / kFps)), 0);
        }
        EXPECT_GE(job.End(), 0);
        std::int32_t skipped = -1;
        EXPECT_GE(job.job()->GetFlag(producer::property::kFramesSkippedForRate, &skipped), 0);
        EXPECT_GE(job.job()->GetFlag(producer::property::kAudioSampleFramesLeftOut, audio_left_out), 0);
        job.Release();
        return skipped;
    }
};

// A cellular automaton in cells of 2 x 2 pixels: its key frame alone is
// more than a packet holds, every frame after it new detail. Each frame is
// in the file and decodes.
TEST_F(SdkHardPictures, EveryFrameOfAShortHardClipIsInTheFile) {
    const JobOptions options = HardOptions("automaton.rm");
    constexpr int kFrames = 30;
    std::int32_t audio_left_out = -1;
    const std::int32_t skipped =
        Encode(options, "cellauto=rule=30:size=320x240:rate=30:seed=7", kFrames, &audio_left_out);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(audio_left_out, 0);
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    ASSERT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(kFrames));
    EXPECT_GT(facts.video.packet_bytes.front(), 65535) << "the key frame is split over packets";
    int width = 0;
    int height = 0;
    EXPECT_EQ(media_probe::DecodePictures(options.filename, &width, &height).size(), static_cast<std::size_t>(kFrames));
}

// The game of life in cells of 2 x 2 pixels changes all over at every
// frame: even the coarsest quantiser spends several times the audience's
// rate on each. Frames are skipped for the rate, never two in a row, and
// the job counts every one.
TEST_F(SdkHardPictures, FramesSkippedForTheRateAreNeverTwoInARowAndCounted) {
    JobOptions options = HardOptions("life.rm");
    options.startup_latency_s = 0.5;  // so that the guard acts within the clip
    constexpr int kFrames = 60;
    std::int32_t audio_left_out = -1;
    const std::int32_t skipped =
        Encode(options, "life=size=320x240:rate=30:ratio=0.35:seed=11:mold=25", kFrames, &audio_left_out);
    EXPECT_EQ(audio_left_out, 0);
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    const std::vector<std::int64_t>& times = facts.video.packet_ms;
    EXPECT_GT(skipped, 0);
    EXPECT_EQ(static_cast<int>(times.size()) + skipped, kFrames);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), 0);
    const auto two_frames_ms = static_cast<std::int64_t>(2000.0 / kFps) + 1;
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_LE(times[i] - times[i - 1], two_frames_ms) << "after the picture at " << times[i - 1] << " ms";
    }
}

// A picture of 1280 x 960 (the default audience's size) in blocks of 80 x
// 80 pixels of their own colours under pixels lighter and darker at random: coded at the
// coarsest quantiser it is several times what two packets hold, more than
// libavcodec decodes of one picture. Every frame decodes without an error
// and whole: each band of rows keeps the colours of its blocks, the bottom
// ones too (a picture cut short leaves them grey or a stale prediction).
TEST_F(SdkHardPictures, APictureLargerThanADecoderReadsIsWrittenWhole) {
    constexpr int kBigWidth = 1280;
    constexpr int kBigHeight = 960;
    constexpr int kBlock = 80;
    constexpr int kFrames = 3;
    JobOptions options = Options("noise.rm");
    options.width = kBigWidth;
    options.height = kBigHeight;
    options.fps = kFps;
    options.audio = false;
    // Top row first, 32-bit B, G, R, 0.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kBigWidth) * kBigHeight * 4);
    std::mt19937 random(5);
    std::bernoulli_distribution brighter(0.5);
    for (int y = 0; y < kBigHeight; ++y) {
        for (int x = 0; x < kBigWidth; ++x) {
            const unsigned block = static_cast<unsigned>((y / kBlock) * 131 + (x / kBlock) * 71) * 2654435761U;
            for (int c = 0; c < 3; ++c) {
                const int base = 40 + static_cast<int>((block >> (8 * c)) % 176);
                picture[(static_cast<std::size_t>(y) * kBigWidth + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(base + (brighter(random) ? 110 : -110), 0, 255));
            }
        }
    }
    const std::vector<std::uint8_t> bottom_up =
        test_sources::TopFirstPicture(picture, kBigWidth, kBigHeight, kBigWidth, kBigHeight);
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_GE(job.SendVideo(bottom_up), 0) << "frame " << i;
        }
        ASSERT_GE(job.End(), 0);
        job.Release();
    }
    const media_probe::CountedPictures decoded = media_probe::DecodePicturesCountingErrors(options.filename);
    EXPECT_EQ(decoded.error_messages, 0);
    ASSERT_EQ(decoded.pictures.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(decoded.width, kBigWidth);
    ASSERT_EQ(decoded.height, kBigHeight);
    // The mean of each block and channel, decoded beside the source's; the
    // noise averages out, the block's colour stays.
    auto block_means = [&](const std::vector<std::uint8_t>& pixels, int band) {
        std::vector<double> means;
        for (int bx = 0; bx < kBigWidth / kBlock; ++bx) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int y = band * kBlock; y < (band + 1) * kBlock; ++y) {
                    for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                        sum += pixels[(static_cast<std::size_t>(y) * kBigWidth + x) * 4 + c];
                    }
                }
                means.push_back(sum / (kBlock * kBlock));
            }
        }
        return means;
    };
    for (std::size_t frame = 0; frame < decoded.pictures.size(); ++frame) {
        for (int band = 0; band < kBigHeight / kBlock; ++band) {
            const std::vector<double> source = block_means(picture, band);
            const std::vector<double> coded = block_means(decoded.pictures[frame], band);
            double squared = 0;
            for (std::size_t i = 0; i < source.size(); ++i) {
                squared += (source[i] - coded[i]) * (source[i] - coded[i]);
            }
            const double psnr =
                10.0 * std::log10(255.0 * 255.0 * static_cast<double>(source.size()) / std::max(squared, 1e-9));
            EXPECT_GT(psnr, 25.0) << "frame " << frame << ", rows " << band * kBlock << " to " << (band + 1) * kBlock;
        }
    }
}

}  // namespace
