/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Audiences kept: for every audience, a 10 s recording of a test-pattern-
 * like input and of a natural-looking one (FFmpeg's mandelbrot source)
 * gives a file whose average total bit rate (its size over its length) is
 * within 15 % of the audience's total.
 *
 * The SDK keeps to an audience by its quantiser range, by dropping frames
 * down to the audience's frame-rate cap and by scaling frames down to its
 * frame-size cap, so a frame larger than the cap is coded exactly as one
 * of the cap's size: each audience is recorded at its cap (at most 640x480
 * here, and once at the default's 1280x960, to keep the table fast), and
 * the small caps also from a larger frame. A smaller frame has less to
 * code and stays further below. Natural-looking video that fills the cap
 * also reaches the audience's rate, within 15 %; the test pattern, which
 * codes to little, may stay below it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audience_catalog.h"
#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_sources.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

constexpr double kSeconds = 10.0;
constexpr double kFps = 25.0;
constexpr double kTolerance = 0.15;

struct AudienceCase {
    int audience;
    int width;
    int height;
    const char* source;  // "pattern" or "mandelbrot"
};

class SdkAudiences : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<AudienceCase> {};

TEST_P(SdkAudiences, TheFileKeepsToTheAudiencesTotalBitRate) {
    const AudienceCase c = GetParam();
    std::vector<audience_catalog::AudienceDefinition> audiences;
    std::string error;
    ASSERT_TRUE(
        audience_catalog::Load(sdk_driver::SdkLibrary::RealFolder() + "/common/audiences.txt", audiences, &error))
        << error;
    ASSERT_LT(static_cast<std::size_t>(c.audience), audiences.size());
    const audience_catalog::AudienceDefinition& audience = audiences[static_cast<std::size_t>(c.audience)];

    JobOptions options = Options("audience.rm");
    options.width = c.width;
    options.height = c.height;
    options.fps = kFps;
    options.audience = c.audience;
    test_sources::FrameSource source(c.source, c.width, c.height, kFps);
    ASSERT_TRUE(source.ok()) << source.error();
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        std::int64_t audio_samples = 0;
        const int frames = static_cast<int>(kSeconds * kFps);
        for (int i = 0; i < frames; ++i) {
            const std::vector<std::uint8_t>& frame = source.Frame(i);
            const auto start = static_cast<std::int64_t>(i * 1000 / kFps);
            const auto end = static_cast<std::int64_t>((i + 1) * 1000 / kFps);
            ASSERT_GE(job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), start, end), 0);
            const auto due = static_cast<std::int64_t>((i + 1) / kFps * options.sample_rate);
            while (audio_samples < due) {
                const int count = static_cast<int>(std::min<std::int64_t>(1024, due - audio_samples));
                ASSERT_GE(job.SendAudio(count), 0);
                audio_samples += count;
            }
        }
        ASSERT_GE(job.Send(job.audio_pin(), nullptr, 0, 10000, 10050, producer::kSampleEndOfStream), 0);
        ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, 10000, 10050, producer::kSampleEndOfStream), 0);
    }
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    const double seconds = std::max(facts.video.end_ms, facts.audio.end_ms) / 1000.0;
    ASSERT_NEAR(seconds, kSeconds, 0.1);
    const double total = static_cast<double>(std::filesystem::file_size(options.filename)) * 8.0 / seconds;
    const double ratio = total / audience.total_bps;
    std::printf("%-16s %4dx%-4d %-10s coded %4dx%-4d  %8.1f kbit/s of %8.1f  (%.2f)\n", audience.name.c_str(), c.width,
                c.height, c.source, facts.video.width, facts.video.height, total / 1000.0, audience.total_bps / 1000.0,
                ratio);
    EXPECT_LE(ratio, 1.0 + kTolerance) << audience.name;
    const bool fills_the_cap = c.width >= audience.max_width && c.height >= audience.max_height;
    if (std::string(c.source) == "mandelbrot" && fills_the_cap) {
        EXPECT_GE(ratio, 1.0 - kTolerance) << audience.name << ": natural video at the cap uses the audience";
    }
}

// Each audience at its frame-size cap, at most 640x480; the small caps also
// from 640x480, the default also at its own cap.
std::vector<AudienceCase> Cases() {
    struct Size {
        int audience;
        int width;
        int height;
    };
    const Size sizes[] = {{0, 160, 120},  {0, 640, 480},  {1, 240, 180},  {1, 640, 480},  {2, 320, 240},
                          {2, 640, 480},  {3, 320, 240},  {3, 640, 480},  {4, 400, 300},  {5, 400, 300},
                          {6, 480, 360},  {7, 560, 420},  {8, 560, 420},  {9, 640, 480},  {10, 640, 480},
                          {11, 640, 480}, {12, 640, 480}, {13, 640, 480}, {14, 640, 480}, {15, 640, 480},
                          {16, 640, 480}, {17, 640, 480}, {18, 640, 480}};
    std::vector<AudienceCase> cases;
    for (const Size& size : sizes) {
        for (const char* source : {"pattern", "mandelbrot"}) {
            cases.push_back({size.audience, size.width, size.height, source});
        }
    }
    // Above 640x480 only the natural-looking input, whose rate the cap
    // decides; the pattern's stays below it.
    cases.push_back({14, 1280, 960, "mandelbrot"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryAudience, SdkAudiences, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AudienceCase>& info) {
                             return "audience" + std::to_string(info.param.audience) + "_" +
                                    std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
                                    info.param.source;
                         });

}  // namespace
