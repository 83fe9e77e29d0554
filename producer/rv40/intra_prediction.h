/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Intra prediction as the decoder makes it: 4x4 blocks (luma, and chroma in
 * macroblocks of 4x4 luma blocks), 16x16 luma and 8x8 chroma, each from the
 * reconstructed samples above and to the left. Where a neighbour is not
 * available (picture edge, another slice, not yet decoded) the decoder
 * swaps the coded mode for one that does without it; so do these.
 */
#ifndef VANTROPEU_PRODUCER_RV40_INTRA_PREDICTION_H
#define VANTROPEU_PRODUCER_RV40_INTRA_PREDICTION_H

#include <cstddef>
#include <cstdint>

namespace rv40 {

// The 4x4 modes as the bitstream codes them.
enum Intra4x4Mode {
    kMode4x4Dc = 0,
    kMode4x4Vertical = 1,
    kMode4x4Horizontal = 2,
    kMode4x4DiagonalDownRight = 3,
    kMode4x4DiagonalDownLeft = 4,
    kMode4x4VerticalRight = 5,
    kMode4x4VerticalLeft = 6,
    kMode4x4HorizontalUp = 7,
    kMode4x4HorizontalDown = 8,
};
constexpr int kIntra4x4Modes = 9;

// The 16x16 modes (and of the chroma of a 16x16 macroblock, where plane
// stands for DC).
enum Intra16x16Mode { kMode16x16Dc = 0, kMode16x16Vertical = 1, kMode16x16Horizontal = 2, kMode16x16Plane = 3 };
constexpr int kIntra16x16Modes = 4;

// Which neighbours of a 4x4 block hold decoded samples: the row above, the
// column to the left, the four samples below the left column and the four
// after the row above.
struct BlockNeighbours {
    bool up = false;
    bool left = false;
    bool down_left = false;
    bool up_right = false;
};

// Predicts the 4x4 block at `dst` in `mode`.
void Predict4x4(int mode, const BlockNeighbours& neighbours, std::uint8_t* dst, std::ptrdiff_t stride);
// Predicts the 16x16 luma block at `dst` in `mode`.
void Predict16x16(int mode, bool up, bool left, std::uint8_t* dst, std::ptrdiff_t stride);
// Predicts the 8x8 chroma block of a 16x16 macroblock coded in `mode`.
void PredictChroma8x8(int mode, bool up, bool left, std::uint8_t* dst, std::ptrdiff_t stride);

}  // namespace rv40

#endif
