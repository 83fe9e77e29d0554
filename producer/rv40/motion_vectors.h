/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The motion vectors of a P picture, one for each 8x8 luma block (a
 * macroblock's partitions set the blocks they cover; intra and skipped
 * macroblocks the zero vector), their prediction as the decoder makes it
 * and the edges the vectors make the deblocking filter treat.
 *
 * A partition's vector is predicted by the median of the vectors of the
 * blocks left of it, above it and above its right corner, with the
 * decoder's stand-ins where these lie outside the slice or are not decoded
 * yet (libavcodec/rv34.c: rv34_pred_mv).
 */
#ifndef VANTROPEU_PRODUCER_RV40_MOTION_VECTORS_H
#define VANTROPEU_PRODUCER_RV40_MOTION_VECTORS_H

#include <cstdint>
#include <vector>

#include "macroblock_types.h"
#include "motion_compensation.h"

namespace rv40 {

struct MacroblockPlace;

class MotionField {
public:
    MotionField(int mb_width, int mb_height);

    void Clear();
    // The vector of the 8x8 block (block_x, block_y) of the picture.
    MotionVector at(int block_x, int block_y) const {
        return vectors_[static_cast<std::size_t>(block_y) * blocks_wide_ + block_x];
    }

    // Every block of the macroblock at `vector`.
    void SetMacroblock(int mb_x, int mb_y, MotionVector vector);
    // The blocks of one partition; partitions are set in their order, as
    // each one's prediction depends on those before it.
    void SetPartition(const MacroblockPlace& place, MacroblockType type, int partition, MotionVector vector);

    // The prediction of partition `partition` of a macroblock of `type` at
    // `place`, whose earlier partitions are set.
    MotionVector Predict(const MacroblockPlace& place, MacroblockType type, int partition) const;

    // The luma blocks whose edges the filter treats for motion: those on
    // an 8x8 block's left or top edge where its vector differs from the
    // neighbouring block's by more than 3/4 sample (above only within the
    // slice).
    std::uint32_t EdgesToFilter(const MacroblockPlace& place) const;

private:
    void Set(int block_x, int block_y, MotionVector vector) {
        vectors_[static_cast<std::size_t>(block_y) * blocks_wide_ + block_x] = vector;
    }

    int blocks_wide_;
    std::vector<MotionVector> vectors_;
};

}  // namespace rv40

#endif
