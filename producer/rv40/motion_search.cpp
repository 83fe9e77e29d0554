/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "motion_search.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sample_kernels.h"

namespace rv40 {

namespace {

// The sum of absolute differences of the source block and its prediction
// at `vector`: read from the quarter-sample planes where they reach, else
// filtered anew with the picture's edges repeated.
int PredictedSad(const Plane& source, const Plane& reference, const QuarterSamplePlanes& planes,
                 const MotionSearchBlock& block, MotionVector vector) {
    const std::uint8_t* src = source.at(block.x, block.y);
    if (planes.Covers(block.x, block.y, block.width, block.height, vector)) {
        return BlockSad(src, source.stride(), planes.At(block.x, block.y, vector), planes.stride(), block.width,
                        block.height);
    }
    std::uint8_t prediction[256];
    PredictLuma(reference, block.x, block.y, block.width, block.height, vector, prediction);
    return BlockSad(src, source.stride(), prediction, block.width, block.width, block.height);
}

// About the bits of a vector difference component in quarter samples.
int VectorBits(int difference) {
    int bits = 1;
    for (unsigned magnitude = static_cast<unsigned>(std::abs(difference)) * 2; magnitude > 0; magnitude >>= 1)
        bits += 2;
    return bits;
}

// The part of a bit's weight against squared error (its root, against
// absolute error) that the search gives a vector's bits. The search only
// proposes the vectors that the macroblock's choice then weighs by its
// coded bits and error: a search that holds to the predicted vector at the
// full weight misses the motion that grain hides, and the pictures lose
// more than the vectors' bits save (a tenth to a third of a dB on moving
// grainy pictures at equal bits, a tenth on scrolled text).
constexpr double kVectorBitShare = 0.35;

}  // namespace

MotionSearchResult SearchMotion(const MacroblockPicture& source, const MacroblockPicture& reference,
                                const QuarterSamplePlanes& planes, const MotionSearchBlock& block,
                                MotionVector predicted, const MotionVector* candidates, int candidate_count, int range,
                                int quantiser) {
    const Plane& src = source.planes[0];
    const Plane& ref = reference.planes[0];
    // The weight of a bit against absolute error at this quantiser.
    const double lambda = kVectorBitShare * std::sqrt(0.85 * std::pow(2.0, quantiser / 3.0));
    const auto bits = [&](MotionVector v) { return VectorBits(v.x - predicted.x) + VectorBits(v.y - predicted.y); };
    MotionSearchResult best;
    best.cost = DBL_MAX;
    const auto try_whole = [&](int dx, int dy) {
        if (std::abs(dx) > range || std::abs(dy) > range) return false;
        const MotionVector candidate{dx * 4, dy * 4};
        const double cost = PredictedSad(src, ref, planes, block, candidate) + lambda * bits(candidate);
        if (cost >= best.cost) return false;
        best = {candidate, cost};
        return true;
    };
    try_whole(0, 0);
    // Vectors round to whole samples toward minus infinity.
    try_whole(predicted.x >> 2, predicted.y >> 2);
    for (int i = 0; i < candidate_count; ++i) try_whole(candidates[i].x >> 2, candidates[i].y >> 2);

    // Diamonds of four samples, then two, then one, while any point
    // improves.
    constexpr int kMostSteps = 64;
    for (const int size : {4, 2, 1}) {
        for (int step = 0; step < kMostSteps; ++step) {
            const int cx = best.vector.x >> 2;
            const int cy = best.vector.y >> 2;
            bool moved = false;
            moved |= try_whole(cx + size, cy);
            moved |= try_whole(cx - size, cy);
            moved |= try_whole(cx, cy + size);
            moved |= try_whole(cx, cy - size);
            if (!moved) break;
        }
    }
    // The eight around the best whole one, then half and quarter samples.
    {
        const int cx = best.vector.x >> 2;
        const int cy = best.vector.y >> 2;
        for (const int dy : {-1, 1}) {
            for (const int dx : {-1, 1}) try_whole(cx + dx, cy + dy);
        }
    }
    for (int step = 2; step >= 1; step /= 2) {
        const MotionVector around = best.vector;
        for (int dy = -step; dy <= step; dy += step) {
            for (int dx = -step; dx <= step; dx += step) {
                const MotionVector candidate{around.x + dx, around.y + dy};
                if ((dx == 0 && dy == 0) || !IsCodableVector(candidate)) continue;
                const double cost = PredictedSad(src, ref, planes, block, candidate) + lambda * bits(candidate);
                if (cost < best.cost) best = {candidate, cost};
            }
        }
    }
    return best;
}

}  // namespace rv40
