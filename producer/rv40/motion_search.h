/*
 * Motion search: the whole-sample vector within a range of the zero vector
 * whose 16x16 luma prediction lies nearest the source, by the sum of
 * absolute differences with a cost for the vector's distance from its
 * prediction; then the best half-sample vector around it, and the best
 * quarter-sample one around that.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MOTION_SEARCH_H
#define VANTROPEU_PRODUCER_RV40_MOTION_SEARCH_H

#include "motion_compensation.h"
#include "picture.h"

namespace rv40 {

MotionVector SearchMotion(const MacroblockPicture& source, const MacroblockPicture& reference, int mb_x, int mb_y,
                          MotionVector predicted, int range, int quantiser);

}  // namespace rv40

#endif
