/*
 * Motion search for one block (a macroblock or a partition of it): the
 * whole-sample vector within a range of a centre whose luma prediction
 * lies nearest the source, by the sum of absolute differences with a cost
 * for the vector's distance from its prediction; then the best half-sample
 * vector around it, and the best quarter-sample one around that.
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

MotionSearchResult SearchMotion(const MacroblockPicture& source, const MacroblockPicture& reference,
                                const MotionSearchBlock& block, MotionVector predicted, MotionVector centre, int range,
                                int quantiser);

}  // namespace rv40

#endif
