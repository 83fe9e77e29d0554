/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * How the job's settings show in the files: the video and audio modes, the
 * audio gain, the frame-rate cap and the start-up latency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_media.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

struct Encoded {
    media_probe::FileFacts facts;
    double mean_psnr = 0.0;
    double psnr_spread = 0.0;  // standard deviation over the frames
};

double SpreadOfFrameSizes(const media_probe::StreamFacts& video) {
    // Key frames aside: the spread of the predicted frames' sizes.
    std::vector<double> sizes;
    for (std::size_t i = 0; i < video.packet_bytes.size(); ++i) {
        if (std::find(video.key_frames.begin(), video.key_frames.end(), static_cast<int>(i)) ==
            video.key_frames.end()) {
            sizes.push_back(video.packet_bytes[i]);
        }
    }
    const double mean = std::accumulate(sizes.begin(), sizes.end(), 0.0) / sizes.size();
    double squared = 0.0;
    for (double size : sizes) {
        squared += (size - mean) * (size - mean);
    }
    return std::sqrt(squared / sizes.size()) / mean;
}

class SdkSettings : public sdk_driver::SdkJobTest {
protected:
    // Encodes seconds of pattern (and of tone when options.audio).
    Encoded Encode(const JobOptions& options, double seconds, double tone_hz = 1000.0, double amplitude = 0.25) {
        Encoded encoded;
        DirectJob job(sdk_, options);
        EXPECT_GE(job.setup_status(), 0);
        EXPECT_GE(job.Start(), 0);
        sdk_driver::FeedPattern(job, options, static_cast<int>(seconds * options.fps), tone_hz, amplitude);
        EXPECT_GE(job.End(), 0);
        job.Release();
        encoded.facts = media_probe::Probe(options.filename);
        return encoded;
    }
    // The mean and spread of the decoded pictures' PSNR against the pattern.
    static void MeasurePictures(const JobOptions& options, Encoded& encoded) {
        int width = 0;
        int height = 0;
        const auto pictures = media_probe::DecodePictures(options.filename, &width, &height);
        std::vector<double> psnr;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto pushed = test_media::PatternPicture(options.width, options.height, static_cast<int>(i));
            psnr.push_back(test_media::Psnr(pictures[i], width, pushed, options.width, width, height));
        }
        if (psnr.empty()) {
            return;
        }
        encoded.mean_psnr = std::accumulate(psnr.begin(), psnr.end(), 0.0) / psnr.size();
        double squared = 0.0;
        for (double value : psnr) {
            squared += (value - encoded.mean_psnr) * (value - encoded.mean_psnr);
        }
        encoded.psnr_spread = std::sqrt(squared / psnr.size());
    }
    std::vector<float> DecodedMiddle(const JobOptions& options, int* rate) {
        std::vector<float> audio = media_probe::DecodeAudio(options.filename, rate);
        EXPECT_GT(audio.size(), static_cast<std::size_t>(*rate));
        return std::vector<float>(audio.begin() + *rate / 4, audio.end() - *rate / 4);
    }
};

int TotalBytes(const media_probe::StreamFacts& stream) {
    return std::accumulate(stream.packet_bytes.begin(), stream.packet_bytes.end(), 0);
}

// "sharp" caps the quantiser: finer pictures than "normal", at the cost of
// the rate. "smooth" lets the quantiser move one step per frame at most:
// steadier frame sizes and picture quality at the same rate.
TEST_F(SdkSettings, VideoModesChangeTheEncoding) {
    Encoded modes[3];
    const char* names[3] = {"normal", "smooth", "sharp"};
    for (int i = 0; i < 3; ++i) {
        JobOptions options = Options(std::string(names[i]) + ".rm");
        options.audio = false;
        options.width = 560;
        options.height = 420;
        options.audience = 7;  // 240 kbit/s of video, 25 frames per second, up to 560x420
        options.video_mode = names[i];
        modes[i] = Encode(options, 3.0);
        ASSERT_TRUE(modes[i].facts.opened) << names[i];
        MeasurePictures(options, modes[i]);
    }
    const Encoded& normal = modes[0];
    const Encoded& smooth = modes[1];
    const Encoded& sharp = modes[2];
    EXPECT_GT(sharp.mean_psnr, normal.mean_psnr + 0.5);
    EXPECT_GT(TotalBytes(sharp.facts.video), TotalBytes(normal.facts.video));
    EXPECT_LT(SpreadOfFrameSizes(smooth.facts.video), 0.8 * SpreadOfFrameSizes(normal.facts.video));
    EXPECT_LT(smooth.psnr_spread, normal.psnr_spread);
    EXPECT_NEAR(TotalBytes(smooth.facts.video), TotalBytes(normal.facts.video), 0.1 * TotalBytes(normal.facts.video));
}

// "voice" spends the audio bits on the speech band: a 10 kHz tone is gone,
// while "music" keeps it.
TEST_F(SdkSettings, VoiceModeDropsWhatLiesAboveSpeech) {
    double peaks[2] = {0.0, 0.0};
    const char* names[2] = {"music", "voice"};
    for (int i = 0; i < 2; ++i) {
        JobOptions options = Options(std::string(names[i]) + ".rm");
        options.video = true;
        options.audio_mode = names[i];
        Encode(options, 2.0, 10000.0, 0.25);
        int rate = 0;
        peaks[i] = test_media::TonePeak(DecodedMiddle(options, &rate));
    }
    EXPECT_NEAR(peaks[0], 0.5, 0.1) << "music";
    EXPECT_LT(peaks[1], 0.05) << "voice";
}

// Gain stops at full scale: a tone amplified beyond it is turned down by
// the limiter, never clipped into a square wave nor wrapped round into the
// opposite sign.
TEST_F(SdkSettings, AudioGainIsLimitedInsteadOfClippedOrWrapped) {
    JobOptions options = Options("loud.rm");
    options.gain_db = 20.0;
    Encode(options, 2.0, 1000.0, 0.5);
    int rate = 0;
    const std::vector<float> middle = DecodedMiddle(options, &rate);
    EXPECT_NEAR(test_media::ToneFrequency(middle, rate), 1000.0, 5.0);
    // Still a sine just below full scale: a clipped one would be nearly
    // square, its RMS-derived peak above 1.2.
    EXPECT_NEAR(test_media::TonePeak(middle), 0.966, 0.05);
    EXPECT_LT(*std::max_element(middle.begin(), middle.end()), 1.02f);
}

// The audience's frame-rate cap thins the frames evenly; the time line
// stays.
TEST_F(SdkSettings, TheFrameRateCapDropsFramesEvenly) {
    JobOptions options = Options("capped.rm");
    options.audience = 0;  // capped at 8 frames per second
    options.fps = 24.0;
    const Encoded encoded = Encode(options, 3.0);
    ASSERT_TRUE(encoded.facts.opened);
    EXPECT_EQ(encoded.facts.video.packet_ms.size(), 24u);
    EXPECT_NEAR(encoded.facts.video.end_ms, 3000, 125);
    EXPECT_NEAR(encoded.facts.audio.end_ms, encoded.facts.video.end_ms, 150);
}

// The start-up latency sizes the rate-control buffer: no frame outgrows
// what the channel carries in that time.
TEST_F(SdkSettings, StartupLatencyBoundsTheFrameSizes) {
    JobOptions options = Options("latency.rm");
    options.audio = false;
    options.audience = 11;
    options.startup_latency_s = 0.25;
    const Encoded encoded = Encode(options, 2.0);
    ASSERT_TRUE(encoded.facts.opened);
    const int video_bps = 512000;
    const int largest =
        *std::max_element(encoded.facts.video.packet_bytes.begin(), encoded.facts.video.packet_bytes.end());
    EXPECT_LE(largest, static_cast<int>(video_bps * options.startup_latency_s / 8));
}

// The black-level prefilter turns the noise of dark areas into true black.
TEST_F(SdkSettings, TheBlackLevelPrefilterMakesNearBlackBlack) {
    double deviation[2] = {0.0, 0.0};
    for (int with_prefilter = 0; with_prefilter < 2; ++with_prefilter) {
        JobOptions options = Options(with_prefilter ? "black.rm" : "unfiltered.rm");
        options.audio = false;
        options.black_level = with_prefilter == 1;
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        std::vector<std::uint8_t> frame(320u * 240u * 4u);
        std::uint32_t state = 99;
        for (int i = 0; i < 10; ++i) {
            for (std::uint8_t& byte : frame) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<std::uint8_t>((state >> 24) % 5);  // dark noise, 0 to 4
            }
            ASSERT_GE(
                job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * 40, i * 40 + 40),
                0);
        }
        ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, 400, 450, producer::kSampleEndOfStream), 0);
        job.Release();
        int width = 0;
        int height = 0;
        const auto pictures = media_probe::DecodePictures(options.filename, &width, &height);
        ASSERT_EQ(pictures.size(), 10u);
        double sum = 0.0;
        const std::vector<std::uint8_t>& last = pictures.back();
        for (std::size_t p = 0; p < last.size(); p += 4) {
            sum += last[p] + last[p + 1] + last[p + 2];
        }
        deviation[with_prefilter] = sum / (last.size() / 4 * 3);
    }
    EXPECT_LT(deviation[1], 0.5) << "with the prefilter";
    EXPECT_GT(deviation[0], deviation[1]) << "without it";
}

// The audience's bit rates are the encoders' rates: AC-3 exactly, the
// video once its rate control has settled after the first seconds.
TEST_F(SdkSettings, TheAudiencesBitRatesAreTheEncodersRates) {
    JobOptions options = Options("rates.rm");
    options.width = 640;
    options.height = 480;
    options.audience = 6;  // 192 kbit/s of video, 64 kbit/s of audio
    const Encoded encoded = Encode(options, 8.0);
    ASSERT_TRUE(encoded.facts.opened);
    const media_probe::StreamFacts& video = encoded.facts.video;
    const media_probe::StreamFacts& audio = encoded.facts.audio;
    double settled_bytes = 0.0;
    for (std::size_t i = 0; i < video.packet_ms.size(); ++i) {
        if (video.packet_ms[i] >= 2000) {
            settled_bytes += video.packet_bytes[i];
        }
    }
    const double settled_seconds = (video.end_ms - 2000) / 1000.0;
    EXPECT_NEAR(settled_bytes * 8 / settled_seconds, 192000, 192000 * 0.25);
    EXPECT_NEAR(TotalBytes(audio) * 8 / (audio.end_ms / 1000.0), 64000, 64000 * 0.03);
}

// Each effort encodes differently; none fails. (Its effect on picture
// quality at a given rate is small with this codec, below half a dB.)
TEST_F(SdkSettings, EncodingComplexityChangesTheEncoding) {
    std::vector<int> sizes[3];
    const char* names[3] = {"low", "medium", "high"};
    for (int i = 0; i < 3; ++i) {
        JobOptions options = Options(std::string(names[i]) + "_effort.rm");
        options.audio = false;
        options.audience = 6;
        options.complexity = names[i];
        Encoded encoded = Encode(options, 2.0);
        ASSERT_TRUE(encoded.facts.opened) << names[i];
        MeasurePictures(options, encoded);
        EXPECT_GT(encoded.mean_psnr, 30.0) << names[i];
        sizes[i] = encoded.facts.video.packet_bytes;
    }
    EXPECT_NE(sizes[0], sizes[1]);
    EXPECT_NE(sizes[1], sizes[2]);
    EXPECT_NE(sizes[0], sizes[2]);
}

}  // namespace
