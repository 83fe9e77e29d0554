/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "test_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace test_media {

namespace {

// A smooth moving gradient with a bright square travelling across it.
void PatternPixel(int x, int y, int width, int height, int index, std::uint8_t* bgr) {
    // The three gradients stay between 32 and 191, so the square's 230 stands out everywhere. The
    // fourth byte is left to the caller, whose buffers start zeroed.
    const int shift = index * 2;
    // The product is divided before the remainder is taken: at width 320, x 0 and index 10 this is
    // 20 * 128 / 321 = 7, so blue is 71.
    bgr[0] = static_cast<std::uint8_t>(64 + (x + shift) * 128 / (width + 1) % 128);
    bgr[1] = static_cast<std::uint8_t>(32 + y * 160 / height);
    bgr[2] = static_cast<std::uint8_t>(96 + ((x + y) / 2 + shift) % 96);
    const int square = std::max(4, width / 8);
    // The square moves 3 pixels a frame and jumps back at the right edge: at width 320 it is 40
    // wide and left runs modulo 280, so frame 94 starts at 2. The lower bound of 1 keeps the
    // divisor positive for pictures no wider than the square.
    const int left = (index * 3) % std::max(1, width - square);
    const int top = height / 3;
    if (x >= left && x < left + square && y >= top && y < top + square) {
        bgr[0] = 230;
        bgr[1] = 230;
        bgr[2] = 230;
    }
}

}  // namespace

std::vector<std::uint8_t> PatternFrame(int width, int height, int index, int stride) {
    if (stride == 0) {
        stride = width * 4;
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Row y from the top goes to the mirrored place in memory. The stride must hold at least 4
        // * width bytes; padding beyond that stays zero.
        std::uint8_t* row = frame.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            PatternPixel(x, y, width, height, index, row + 4 * x);
        }
    }
    return frame;
}

std::vector<std::uint8_t> PatternPicture(int width, int height, int index) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The same pixel function as in PatternFrame, so a decoded picture can be compared
            // with the frame that was pushed.
            PatternPixel(x, y, width, height, index, picture.data() + (static_cast<std::size_t>(y) * width + x) * 4);
        }
    }
    return picture;
}

std::vector<std::int16_t> Tone(int sample_count, double hertz, double amplitude, int channels, int sample_rate,
                               std::int64_t first_sample) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(sample_count) * channels);
    for (int i = 0; i < sample_count; ++i) {
        // Time counts from the start of the whole tone, not of this block, so consecutive blocks
        // join without a jump in phase.
        const double t = static_cast<double>(first_sample + i) / sample_rate;
        // Amplitude is a fraction of full scale and must not exceed 1, or the value leaves the
        // 16-bit range: 0.25 peaks at 8192.
        const auto value =
            static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hertz * t)));
        for (int c = 0; c < channels; ++c) {
            pcm[static_cast<std::size_t>(i) * channels + c] = value;
        }
    }
    return pcm;
}

double Psnr(const std::vector<std::uint8_t>& a, int a_width, const std::vector<std::uint8_t>& b, int b_width, int width,
            int height) {
    double squared = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each picture is stepped by its own width, so a decoded picture wider than the pushed
            // one still lines up.
            const std::uint8_t* pa = a.data() + (static_cast<std::size_t>(y) * a_width + x) * 4;
            const std::uint8_t* pb = b.data() + (static_cast<std::size_t>(y) * b_width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(pa[c]) - pb[c];
                squared += d * d;
            }
        }
    }
    const double mean = squared / (3.0 * width * height);
    // Equal pictures would divide by zero, so they score a fixed 99. An error of 1 in every byte
    // gives about 48.1 dB.
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

double ToneFrequency(const std::vector<float>& samples, int sample_rate) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a sample of exactly zero between two signs gives one
        // crossing, not two.
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) {
            ++crossings;
        }
    }
    // A sine crosses zero twice a cycle: 2000 crossings in one second make 1000 Hz. The samples
    // must be of a single channel.
    return samples.empty() ? 0.0 : crossings / 2.0 / (static_cast<double>(samples.size()) / sample_rate);
}

double TonePeak(const std::vector<float>& samples) {
    double squared = 0.0;
    for (float s : samples) {
        squared += static_cast<double>(s) * s;
    }
    // Root two holds for a sine only: a full-scale square wave reads about 1.41, which is how
    // clipping shows.
    return samples.empty() ? 0.0 : std::sqrt(squared / samples.size()) * std::sqrt(2.0);
}

double ComponentAmplitude(const std::vector<float>& samples, int sample_rate, double hertz) {
    // The window divides by n - 1, which is zero for a single sample.
    if (samples.size() < 2) {
        return 0.0;
    }
    const double step = 2.0 * std::numbers::pi * hertz / sample_rate;
    const double coefficient = 2.0 * std::cos(step);
    const double n = static_cast<double>(samples.size());
    double previous = 0.0;
    double before = 0.0;
    double window_sum = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1.0));
        window_sum += window;
        const double current = samples[i] * window + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    // Rounding can leave the power of an absent component slightly below zero, hence the bound
    // before the square root.
    const double power = previous * previous + before * before - coefficient * previous * before;
    // A sine of amplitude A gives a magnitude of about A * window_sum / 2, so this scaling undoes
    // both the window and the length.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / window_sum;
}

}  // namespace test_media
