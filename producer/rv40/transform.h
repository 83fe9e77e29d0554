/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The 4x4 integer transform. Its basis is 13 13 13 13 / 17 7 -7 -17 /
 * 13 -13 -13 13 / 7 -17 17 -7, every row of norm 676. The forward transform
 * is ours; the inverse ones are the decoder's, to the bit, for the
 * reconstruction must be what the decoder makes.
 *
 * Blocks are in raster order: coefficient [row * 4 + column].
 */
#ifndef VANTROPEU_PRODUCER_RV40_TRANSFORM_H
#define VANTROPEU_PRODUCER_RV40_TRANSFORM_H

#include <cstddef>
#include <cstdint>

namespace rv40 {

// The transform of a block of residuals, unscaled (basis times residuals
// times basis transposed).
void ForwardTransform(const int residual[16], int coefficients[16]);

// Adds the inverse transform of dequantised coefficients to the block at
// `dst`, clipping each sample.
void InverseTransformAdd(const std::int16_t block[16], std::uint8_t* dst, std::ptrdiff_t stride);
// The same for a block of which only the first coefficient is not zero.
void InverseTransformAddDc(int dc, std::uint8_t* dst, std::ptrdiff_t stride);

// The inverse transform of a 16x16 macroblock's block of luma DCs, which
// gives the first coefficient of each of its 4x4 blocks: scaled by 3/2 and
// not rounded. The second for a DC block of which only the first
// coefficient is not zero.
void InverseDcTransform(std::int16_t block[16]);
void InverseDcTransformDc(std::int16_t block[16]);

}  // namespace rv40

#endif
