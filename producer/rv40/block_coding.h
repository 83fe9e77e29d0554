/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Codes one predicted 4x4 block: transforms what the prediction leaves of
 * the source, quantises it, and adds back what the decoder will make of the
 * levels: the whole inverse transform where any AC level is coded, else the
 * DC alone. Or a 16x16 luma block whose DCs are coded apart, in a block
 * of their own.
 */
#ifndef VANTROPEU_PRODUCER_RV40_BLOCK_CODING_H
#define VANTROPEU_PRODUCER_RV40_BLOCK_CODING_H

#include <cstdint>

#include "picture.h"
#include "residual_codes.h"

namespace rv40 {

bool HasAcLevels(const std::int16_t levels[16]);

// What a block's levels cost to write, weighed against the squared error
// they take away: a block whose levels remove less error than their bits'
// weight is better left uncoded. No weight: every block with levels is kept.
struct BlockRate {
    const ResidualCodeSet* codes = nullptr;
    FirstPattern first = FirstPattern::kInterLuma;
    OtherPattern other = OtherPattern::kLuma;
    double bit_weight = 0;  // squared error a bit is worth
};

// The residual of the predicted block at (x, y) of `picture`.
void BlockResidual(const Plane& source, const Plane& picture, int x, int y, int residual[16]);

// Codes the predicted block at (x, y) into `levels` (the first at
// `dc_step`, the others at `ac_step`, rounding as `Quantise` does) and
// reconstructs it; true when any level is not zero. With a `rate`, levels
// not worth their bits are dropped, the block left as predicted.
bool CodePredictedBlock(const Plane& source, Plane& picture, int x, int y, int dc_step, int ac_step, double rounding,
                        std::int16_t levels[16], const BlockRate& rate = BlockRate{});

// Codes the predicted 16x16 luma block at (x0, y0) as 16x16 macroblocks
// have it: each 4x4 block's AC levels (its DC level left zero) and a block
// of their 16 DCs, whose first three levels in zigzag order are at
// `dc_step`; reconstructs it and returns the 4x4 blocks with AC levels.
std::uint32_t CodeLumaWithDcBlock(const Plane& source, Plane& picture, int x0, int y0, int dc_step, int ac_step,
                                  double rounding, std::int16_t dc_levels[16], std::int16_t levels[][16]);

}  // namespace rv40

#endif
