/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Test input and its measures: a moving test pattern in the Windows DIB
 * layout, a sine tone as 16-bit PCM, and the measures the tests compare
 * with (PSNR, tone frequency and amplitude).
 */
#ifndef VANTROPEU_TESTS_PRODUCER_TEST_MEDIA_H
#define VANTROPEU_TESTS_PRODUCER_TEST_MEDIA_H

#include <cstdint>
#include <vector>

namespace test_media {

// Frame index of a width x height pattern: B, G, R, 0 per pixel, rows
// bottom-up, each row stride bytes (4 x width when 0).
std::vector<std::uint8_t> PatternFrame(int width, int height, int index, int stride = 0);

// The same picture with rows top first and no padding.
std::vector<std::uint8_t> PatternPicture(int width, int height, int index);

// sample_count sample frames of a sine tone, interleaved over channels,
// continuing from sample first_sample.
std::vector<std::int16_t> Tone(int sample_count, double hertz, double amplitude, int channels, int sample_rate,
                               std::int64_t first_sample);

// PSNR in dB over the B, G and R bytes of two top-first pictures of the
// same size; only the top-left width x height of each.
double Psnr(const std::vector<std::uint8_t>& a, int a_width, const std::vector<std::uint8_t>& b, int b_width, int width,
            int height);

// The frequency of a tone from its zero crossings.
double ToneFrequency(const std::vector<float>& samples, int sample_rate);

// The peak amplitude of a sine tone from its RMS value.
double TonePeak(const std::vector<float>& samples);

// The amplitude of the component of samples at one frequency (Goertzel's
// algorithm over a Hann window), as a sine's peak amplitude.
double ComponentAmplitude(const std::vector<float>& samples, int sample_rate, double hertz);

}  // namespace test_media

#endif
