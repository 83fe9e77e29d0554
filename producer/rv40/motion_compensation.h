/*
 * Motion compensation as the decoder makes it: a 16x16 luma block from the
 * reference picture at a motion vector in quarter samples, its chroma at
 * eighth samples with the decoder's rounding. Samples beyond the picture's
 * macroblocks repeat its edge.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MOTION_COMPENSATION_H
#define VANTROPEU_PRODUCER_RV40_MOTION_COMPENSATION_H

#include "picture.h"

namespace rv40 {

struct MotionVector {
    int x = 0;  // quarter samples
    int y = 0;

    bool operator==(const MotionVector& other) const { return x == other.x && y == other.y; }
};

// Predicts the macroblock (mb_x, mb_y) of `picture` from `reference` at a
// whole-sample vector (multiples of 4).
void PredictInter16x16(const MacroblockPicture& reference, MacroblockPicture& picture, int mb_x, int mb_y,
                       MotionVector vector);

}  // namespace rv40

#endif
