/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The loops over samples that the motion search and the quarter-sample
 * planes spend their time in, one implementation per processor family: the
 * build takes sse2/ on x86-64, where every processor has it, and
 * portable/ elsewhere. Both give the same results to the bit.
 */
#ifndef VANTROPEU_PRODUCER_RV40_SAMPLE_KERNELS_H
#define VANTROPEU_PRODUCER_RV40_SAMPLE_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace rv40 {

// The sum of absolute differences of two `width` x `height` blocks;
// `width` is 4, 8 or 16.
int BlockSad(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int width,
             int height);

// The sum of the magnitudes of the 4x4 Hadamard transform of the
// differences of two 4x4 blocks (not halved).
int BlockHadamard4x4(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride);

// The quantiser's levels of `count` coefficients: each magnitude times
// `scale` plus `rounding`, no more than `most`, truncated, with the
// coefficient's sign, into `levels`. True where any of those products lies
// within `margin` of a whole number (where the caller works it out again).
bool ScaleToLevels(const int* coefficients, int count, double scale, double rounding, double most, double margin,
                   std::int16_t* levels);

// The sum of squared differences of two `width` x `height` blocks of at
// most 16x16; `width` is 8 or 16.
int BlockSquaredError(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride,
                      int width, int height);

// The taps of a six-tap filter on samples two before to three after its
// position: 1, -5, `near`, `far`, -5, 1, rounded and shifted by `shift`.
struct SixTaps {
    int near;
    int far;
    int shift;
};

// `count` samples filtered: out[i] from in[i + k * step], k from -2 to 3,
// clipped to 0..255. `step` 1 filters across a row, a stride down columns.
void FilterSixTap(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* out, int count, SixTaps taps);

// The three quarter-sample filters of the picture at once, past a whole
// sample by one, two and three quarters: taps 52 and 20 with a shift of 6,
// 20 and 20 with 5, 20 and 52 with 6; into out[0], out[1] and out[2].
// A null out[2] leaves out the three quarters.
void FilterQuarters(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* const out[3], int count);

}  // namespace rv40

#endif
