/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Chooses intra prediction modes: the mode whose prediction lies nearest
 * the source, 16x16 ones by the sum of absolute differences, 4x4 ones by
 * that of the differences' Hadamard transform, which follows what the
 * residual will cost to code more closely.
 */
#ifndef VANTROPEU_PRODUCER_RV40_INTRA_DECISION_H
#define VANTROPEU_PRODUCER_RV40_INTRA_DECISION_H

#include <cstdint>

#include "intra_prediction.h"
#include "picture.h"

namespace rv40 {

// The sum of absolute differences of two square blocks.
int BlockSad(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int size);

// The best 16x16 mode for the luma block at (x, y) of `source`, predicted
// from `picture` (whose block it overwrites), and its sum of absolute
// differences in `sad` where given.
int Choose16x16Mode(const Plane& source, Plane& picture, int x, int y, bool up, bool left, int* sad = nullptr);

// The sum of absolute Hadamard-transformed differences of two square
// blocks (a multiple of 4 on a side), halved.
int BlockSatd(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int size);

// The best of the `codable` 4x4 modes (bit per mode) for the block at (x, y).
int Choose4x4Mode(const Plane& source, Plane& picture, int x, int y, const BlockNeighbours& neighbours,
                  std::uint32_t codable);

// The `codable` 4x4 modes for the block at (x, y), best first by the same
// measure, into `ranked`; how many there are.
int Rank4x4Modes(const Plane& source, Plane& picture, int x, int y, const BlockNeighbours& neighbours,
                 std::uint32_t codable, int ranked[]);

}  // namespace rv40

#endif
