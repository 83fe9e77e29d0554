/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Motion search for one block (a macroblock or a partition of it), by the
 * sum of absolute differences of its luma prediction and the source with a
 * cost for the vector's distance from its prediction: from the best of a
 * few likely vectors (the prediction, the neighbours', the last picture's)
 * rounded to whole samples, steps of four samples while any improves, then
 * of two, then of one; then the best half-sample vector around it, and the best
 * quarter-sample one around that. Whole-sample vectors stay within a range
 * of the zero vector.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MOTION_SEARCH_H
#define VANTROPEU_PRODUCER_RV40_MOTION_SEARCH_H

#include "motion_compensation.h"
#include "picture.h"

namespace rv40 {

struct MotionSearchBlock {
    int x = 0;  // luma samples
    int y = 0;
    int width = 16;
    int height = 16;
};

struct MotionSearchResult {
    MotionVector vector;
    double cost = 0;  // absolute error plus the vector's weighted bits
};

// `planes` are `reference`'s luma at every quarter-sample position.
MotionSearchResult SearchMotion(const MacroblockPicture& source, const MacroblockPicture& reference,
                                const QuarterSamplePlanes& planes, const MotionSearchBlock& block,
                                MotionVector predicted, const MotionVector* candidates, int candidate_count, int range,
                                int quantiser);

}  // namespace rv40

#endif
