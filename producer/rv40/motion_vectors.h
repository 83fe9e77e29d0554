/*
 * The motion vectors of a P picture's macroblocks (one for each, as 16x16
 * macroblocks and skipped ones have), their prediction as the decoder makes
 * it (the median of the left, above and above right vectors, with the
 * decoder's stand-ins where these are missing) and the edges the vectors
 * make the deblocking filter treat.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MOTION_VECTORS_H
#define VANTROPEU_PRODUCER_RV40_MOTION_VECTORS_H

#include <cstdint>
#include <vector>

#include "motion_compensation.h"

namespace rv40 {

struct MacroblockPlace;

class MotionField {
public:
    MotionField(int mb_width, int mb_height);

    void Clear();
    MotionVector at(int mb_x, int mb_y) const { return vectors_[static_cast<std::size_t>(mb_y) * mb_width_ + mb_x]; }
    void Set(int mb_x, int mb_y, MotionVector vector) {
        vectors_[static_cast<std::size_t>(mb_y) * mb_width_ + mb_x] = vector;
    }

    // The prediction of a 16x16 macroblock's vector.
    MotionVector Predict(const MacroblockPlace& place) const;

    // The luma blocks whose edges the filter treats for motion: the left
    // column where the vector differs from the left macroblock's by more
    // than 3/4 sample, the top row likewise from the one above.
    std::uint32_t EdgesToFilter(const MacroblockPlace& place) const;

private:
    int mb_width_;
    std::vector<MotionVector> vectors_;
};

}  // namespace rv40

#endif
