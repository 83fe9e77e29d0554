/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Motion compensation as the decoder makes it: a luma block (16x16, 16x8,
 * 8x16 or 8x8) from the
 * reference picture at a motion vector in quarter samples (6-tap filters,
 * across then down where both are needed), its chroma at eighth samples
 * with the decoder's rounding. Samples beyond the picture's macroblocks
 * repeat its edge.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MOTION_COMPENSATION_H
#define VANTROPEU_PRODUCER_RV40_MOTION_COMPENSATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture.h"

namespace rv40 {

struct MotionVector {
    int x = 0;  // quarter samples
    int y = 0;

    bool operator==(const MotionVector& other) const { return x == other.x && y == other.y; }
};

// Whether the decoders agree on a vector's quarter-sample position: the
// one 3/4 across and down has been missing from older ones.
bool IsCodableVector(MotionVector vector);

// The luma prediction of the `width` x `height` block at (x0, y0) from
// `reference`, into `prediction` rows of `width`.
void PredictLuma(const Plane& reference, int x0, int y0, int width, int height, MotionVector vector,
                 std::uint8_t* prediction);
void PredictLuma16x16(const Plane& reference, int x0, int y0, MotionVector vector, std::uint8_t prediction[256]);

// The reference's luma filtered at each codable quarter-sample position
// (all 16 but 3/4 across and down, which no vector takes), as
// `PredictLuma` filters it, for the motion search to read rather than
// filter each vector's block again; kept a margin beyond the picture.
// Blocks displaced beyond it are filtered anew by the reader, so the margin
// only trades memory (each plane is a picture of luma and its margins)
// against speed.
class QuarterSamplePlanes {
public:
    // The widest margin, which serves a search of up to this many whole
    // samples each way.
    static constexpr int kMargin = 32;
    // The planes come in four columns, one for each quarter across, that
    // may be filtered at once.
    static constexpr int kColumns = 4;

    // The margin that holds every vector of a search of `range` whole
    // samples each way refined to quarters (down to range + 3/4 toward
    // the left and top), up to kMargin.
    static int MarginFor(int range);

    void Build(const Plane& reference, int margin = kMargin);
    // The same in steps: `Prepare` first, then each column.
    void Prepare(const Plane& reference, int margin = kMargin);
    void BuildColumn(int fx);

    // Whether the block at (x0, y0) displaced by `vector` lies within them.
    bool Covers(int x0, int y0, int width, int height, MotionVector vector) const;
    // The predicted sample (x, y) of a block displaced by a codable
    // `vector`: the first of a row of them, `stride()` from the next row's.
    const std::uint8_t* At(int x, int y, MotionVector vector) const {
        const int plane = (vector.y & 3) * 4 + (vector.x & 3);
        return origins_[plane] + static_cast<std::ptrdiff_t>(y + (vector.y >> 2) + margin_) * stride_ +
               (x + (vector.x >> 2) + margin_);
    }
    std::ptrdiff_t stride() const { return stride_; }

private:
    int width_ = 0;
    int height_ = 0;
    int margin_ = kMargin;
    int stride_ = 0;  // of every plane
    // The reference with its edges repeated out to the margin and the
    // samples the filters reach beyond it, which is the plane of no
    // quarter either way; each other column filtered across, which is its
    // plane of no quarter down; the other planes (none at 3/4, 3/4).
    std::vector<std::uint8_t> padded_;
    std::vector<std::uint8_t> across_[kColumns];
    std::vector<std::uint8_t> planes_[16];
    const std::uint8_t* origins_[16] = {};  // each plane's first sample
};

// Predicts the `width` x `height` luma block at (x0, y0) of `picture`
// (each a multiple of 8) and its chroma from `reference`.
void PredictInterBlock(const MacroblockPicture& reference, MacroblockPicture& picture, int x0, int y0, int width,
                       int height, MotionVector vector);
// The same for the macroblock (mb_x, mb_y).
void PredictInter16x16(const MacroblockPicture& reference, MacroblockPicture& picture, int mb_x, int mb_y,
                       MotionVector vector);

}  // namespace rv40

#endif
