/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "motion_search.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace rv40 {

namespace {

// The sum of absolute differences of the source block and the reference's
// block `dx`, `dy` whole samples away, edges repeated.
int WholeSampleSad(const Plane& source, const Plane& reference, const MotionSearchBlock& block, int dx, int dy) {
    int sad = 0;
    const bool inside = block.x + dx >= 0 && block.y + dy >= 0 && block.x + dx + block.width <= reference.width &&
                        block.y + dy + block.height <= reference.height;
    for (int y = 0; y < block.height; ++y) {
        const std::uint8_t* src = source.at(block.x, block.y + y);
        if (inside) {
            const std::uint8_t* ref = reference.at(block.x + dx, block.y + dy + y);
            for (int x = 0; x < block.width; ++x) sad += std::abs(src[x] - ref[x]);
            continue;
        }
        const int ry = std::clamp(block.y + y + dy, 0, reference.height - 1);
        for (int x = 0; x < block.width; ++x) {
            const int rx = std::clamp(block.x + x + dx, 0, reference.width - 1);
            sad += std::abs(src[x] - reference.at(rx, ry)[0]);
        }
    }
    return sad;
}

int PredictedSad(const Plane& source, const Plane& reference, const QuarterSamplePlanes& planes,
                 const MotionSearchBlock& block, MotionVector vector) {
    if (planes.Covers(block.x, block.y, block.width, block.height, vector)) {
        int sad = 0;
        for (int y = 0; y < block.height; ++y) {
            const std::uint8_t* src = source.at(block.x, block.y + y);
            const std::uint8_t* prediction = planes.At(block.x, block.y + y, vector);
            for (int x = 0; x < block.width; ++x) sad += std::abs(src[x] - prediction[x]);
        }
        return sad;
    }
    std::uint8_t prediction[256];
    PredictLuma(reference, block.x, block.y, block.width, block.height, vector, prediction);
    int sad = 0;
    for (int y = 0; y < block.height; ++y) {
        const std::uint8_t* src = source.at(block.x, block.y + y);
        for (int x = 0; x < block.width; ++x) sad += std::abs(src[x] - prediction[y * block.width + x]);
    }
    return sad;
}

// About the bits of a vector difference component in quarter samples.
int VectorBits(int difference) {
    int bits = 1;
    for (unsigned magnitude = static_cast<unsigned>(std::abs(difference)) * 2; magnitude > 0; magnitude >>= 1)
        bits += 2;
    return bits;
}

}  // namespace

MotionSearchResult SearchMotion(const MacroblockPicture& source, const MacroblockPicture& reference,
                                const QuarterSamplePlanes& planes, const MotionSearchBlock& block,
                                MotionVector predicted, const MotionVector* candidates, int candidate_count, int range,
                                int quantiser) {
    const Plane& src = source.planes[0];
    const Plane& ref = reference.planes[0];
    // The weight of a bit against absolute error at this quantiser.
    const double lambda = std::sqrt(0.85 * std::pow(2.0, quantiser / 3.0));
    const auto bits = [&](MotionVector v) { return VectorBits(v.x - predicted.x) + VectorBits(v.y - predicted.y); };
    MotionSearchResult best;
    best.cost = DBL_MAX;
    const auto try_whole = [&](int dx, int dy) {
        if (std::abs(dx) > range || std::abs(dy) > range) return false;
        const MotionVector candidate{dx * 4, dy * 4};
        const double cost = WholeSampleSad(src, ref, block, dx, dy) + lambda * bits(candidate);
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
