/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audio path of our producer SDK: the gain prefilter's limiter, which
 * keeps a loud tone a tone instead of clipping it, and blocks of any byte
 * count, which keep the time line exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_media.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

constexpr int kSampleRate = 44100;

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

class SdkAudio : public sdk_driver::SdkJobTest {
protected:
    // Encodes seconds of a stereo tone alone, sent as interleaved 16-bit
    // blocks of block_bytes; returns the decoded first channel.
    std::vector<float> EncodeTone(const JobOptions& options, double seconds, double hertz, double amplitude,
                                  std::size_t block_bytes = 4096) {
        DirectJob job(sdk_, options);
        EXPECT_GE(job.setup_status(), 0);
        EXPECT_GE(job.Start(), 0);
        const int samples = static_cast<int>(seconds * kSampleRate);
        const std::vector<std::int16_t> pcm = test_media::Tone(samples, hertz, amplitude, 2, kSampleRate, 0);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
        const std::size_t total = pcm.size() * 2;
        // Times from the running byte count, as the library stamps them.
        for (std::size_t sent = 0; sent < total; sent += block_bytes) {
            const std::size_t size = std::min(block_bytes, total - sent);
            const auto start = static_cast<std::int64_t>(sent * 1000 / (4 * kSampleRate));
            const auto end = static_cast<std::int64_t>((sent + size) * 1000 / (4 * kSampleRate));
            EXPECT_GE(job.Send(job.audio_pin(), bytes + sent, static_cast<std::uint32_t>(size), start, end), 0);
        }
        const auto end_ms = static_cast<std::int64_t>(total * 1000 / (4 * kSampleRate));
        EXPECT_GE(job.Send(job.audio_pin(), nullptr, 0, end_ms, end_ms + 50, producer::kSampleEndOfStream), 0);
        job.Release();
        int rate = 0;
        std::vector<float> decoded = media_probe::DecodeAudio(options.filename, &rate);
        EXPECT_EQ(rate, kSampleRate);
        return decoded;
    }
    JobOptions AudioOnly(const std::string& name, double gain_db) {
        JobOptions options = Options(name);
        options.video = false;
        options.gain_db = gain_db;
        return options;
    }
};

struct LimiterCase {
    double hertz;
    double level_dbfs;  // the tone's peak before the gain
    double gain_db;
};

class SdkLimiter : public SdkAudio, public ::testing::WithParamInterface<LimiterCase> {};

// A tone that the gain takes above full scale comes out as the same tone,
// a little below full scale: its harmonics, which clipping would make, stay
// far below it.
TEST_P(SdkLimiter, ALoudToneKeepsBelowFullScaleWithoutHarmonics) {
    const LimiterCase tone = GetParam();
    const std::vector<float> decoded =
        EncodeTone(AudioOnly("limited.rm", tone.gain_db), 2.0, tone.hertz, std::pow(10.0, tone.level_dbfs / 20.0));
    ASSERT_GT(decoded.size(), static_cast<std::size_t>(kSampleRate));
    // The middle: the limiter has settled, the encoder's edges are away.
    const std::vector<float> middle(decoded.begin() + kSampleRate / 2, decoded.end() - kSampleRate / 4);
    const double fundamental = test_media::ComponentAmplitude(middle, kSampleRate, tone.hertz);
    EXPECT_GT(fundamental, 0.85) << "the tone keeps most of its gain";
    EXPECT_LE(fundamental, 1.0);
    const float peak =
        *std::max_element(middle.begin(), middle.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_LE(std::fabs(peak), 1.02f) << "at full scale, allowing for the codec's own ripple";
    for (int harmonic = 2; harmonic <= 5 && harmonic * tone.hertz < 15000.0; ++harmonic) {
        const double level = test_media::ComponentAmplitude(middle, kSampleRate, harmonic * tone.hertz);
        EXPECT_LT(Decibels(level / fundamental), -35.0) << "harmonic " << harmonic << " of " << tone.hertz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, SdkLimiter,
                         ::testing::Values(LimiterCase{1000.0, -0.9, 6.0}, LimiterCase{100.0, -0.9, 6.0},
                                           LimiterCase{3000.0, -0.9, 6.0}, LimiterCase{1000.0, -6.0, 20.0}),
                         [](const ::testing::TestParamInfo<LimiterCase>& info) {
                             return std::to_string(static_cast<int>(info.param.hertz)) + "Hz_gain" +
                                    std::to_string(static_cast<int>(info.param.gain_db)) + "dB";
                         });

// Below full scale the gain is a plain gain: 6 dB doubles the tone.
TEST_F(SdkAudio, AQuietToneIsAmplifiedByTheGain) {
    const std::vector<float> decoded = EncodeTone(AudioOnly("quiet.rm", 6.0), 2.0, 1000.0, 0.25);
    ASSERT_GT(decoded.size(), static_cast<std::size_t>(kSampleRate));
    const std::vector<float> middle(decoded.begin() + kSampleRate / 2, decoded.end() - kSampleRate / 4);
    EXPECT_NEAR(test_media::ComponentAmplitude(middle, kSampleRate, 1000.0), 0.25 * std::pow(10.0, 6.0 / 20.0), 0.02);
}

// Blocks that end inside a sample frame (odd byte counts, half a stereo
// frame) give the same sound and length as whole ones: the parts are put
// together, nothing is lost or shifted.
TEST_F(SdkAudio, BlocksOfAnyByteCountKeepTheTimeLine) {
    const std::vector<float> whole = EncodeTone(AudioOnly("whole_blocks.rm", 0.0), 1.0, 440.0, 0.5, 4096);
    for (std::size_t block_bytes : {4097u, 1023u, 6u, 3u}) {
        const std::vector<float> cut = EncodeTone(AudioOnly("cut_blocks.rm", 0.0), 1.0, 440.0, 0.5, block_bytes);
        ASSERT_EQ(cut.size(), whole.size()) << block_bytes << "-byte blocks";
        double largest_difference = 0.0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            largest_difference = std::max(largest_difference, static_cast<double>(std::fabs(cut[i] - whole[i])));
        }
        EXPECT_LT(largest_difference, 1e-4) << block_bytes << "-byte blocks";
    }
}

}  // namespace
