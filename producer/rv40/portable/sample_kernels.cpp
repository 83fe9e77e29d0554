/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The sample loops in plain C++, for processors without a version of their
 * own.
 */
#include "sample_kernels.h"

#include <algorithm>
#include <cstdlib>

#include "level_scaling.h"

namespace rv40 {

int BlockSad(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int width,
             int height) {
    int sad = 0;
    for (int y = 0; y < height; ++y, a += a_stride, b += b_stride) {
        for (int x = 0; x < width; ++x) sad += std::abs(a[x] - b[x]);
    }
    return sad;
}

// The sum is not normalised: a constant difference of 1 puts 16 in one coefficient and 0 in the
// rest, so the result is 16. Only magnitudes are summed, so the order of the coefficients does not
// matter.
int BlockHadamard4x4(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride) {
    int d[16];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) d[y * 4 + x] = a[y * a_stride + x] - b[y * b_stride + x];
    }
    for (int y = 0; y < 4; ++y) {
        int* r = d + y * 4;
        // All four are worked out before the row is overwritten in place.
        const int s0 = r[0] + r[1], s1 = r[0] - r[1], s2 = r[2] + r[3], s3 = r[2] - r[3];
        r[0] = s0 + s2;
        r[1] = s1 + s3;
        r[2] = s0 - s2;
        r[3] = s1 - s3;
    }
    int sum = 0;
    for (int x = 0; x < 4; ++x) {
        const int s0 = d[x] + d[4 + x], s1 = d[x] - d[4 + x], s2 = d[8 + x] + d[12 + x], s3 = d[8 + x] - d[12 + x];
        sum += std::abs(s0 + s2) + std::abs(s1 + s3) + std::abs(s0 - s2) + std::abs(s1 - s3);
    }
    return sum;
}

bool ScaleToLevels(const int* coefficients, int count, double scale, double rounding, double most, double margin,
                   std::int16_t* levels) {
    bool near_edge = false;
    for (int i = 0; i < count; ++i) {
        // `ScaleToLevel` stands left of the || so that it runs for each coefficient; the other way
        // round, the levels after the first one near an edge would stay unwritten.
        near_edge = ScaleToLevel(coefficients[i], scale, rounding, most, margin, &levels[i]) || near_edge;
    }
    return near_edge;
}

int BlockSquaredError(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride,
                      int width, int height) {
    // An int is wide enough for a macroblock: 256 samples at 255 x 255 come to 16646400.
    int error = 0;
    for (int y = 0; y < height; ++y, a += a_stride, b += b_stride) {
        for (int x = 0; x < width; ++x) {
            const int d = a[x] - b[x];
            error += d * d;
        }
    }
    return error;
}

// The taps are 1, -5, near, far, -5, 1, lying `step` apart, while `in` moves on by one sample. A
// step of 1 thus filters along a row and a step of the stride down the columns. Samples from 2
// steps before to 3 steps after each position must be readable.
void FilterSixTap(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* out, int count, SixTaps taps) {
    const int rounding = 1 << (taps.shift - 1);
    for (int i = 0; i < count; ++i, ++in) {
        const int sum = in[-2 * step] + in[3 * step] - 5 * (in[-step] + in[2 * step]) + in[0] * taps.near +
                        in[step] * taps.far + rounding;
        // The negative taps can carry the sum out of range both ways: with taps 20, 20, 5, two
        // middle samples of 255 among zeros give 10216 >> 5 = 319, clamped to 255.
        out[i] = static_cast<std::uint8_t>(std::clamp(sum >> taps.shift, 0, 255));
    }
}

// The outputs run from the position nearest `in` to the one nearest the next sample; only the last
// may be null. Each shift matches its taps' sum: 52 + 20 - 8 = 64 and 20 + 20 - 8 = 32, so flat
// areas keep their value.
void FilterQuarters(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* const out[3], int count) {
    FilterSixTap(in, step, out[0], count, SixTaps{52, 20, 6});
    FilterSixTap(in, step, out[1], count, SixTaps{20, 20, 5});
    if (out[2] != nullptr) FilterSixTap(in, step, out[2], count, SixTaps{20, 52, 6});
}

}  // namespace rv40
