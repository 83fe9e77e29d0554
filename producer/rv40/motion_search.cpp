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

int PredictedSad(const Plane& source, const Plane& reference, const MotionSearchBlock& block, MotionVector vector) {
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
                                const MotionSearchBlock& block, MotionVector predicted, MotionVector centre, int range,
                                int quantiser) {
    const Plane& src = source.planes[0];
    const Plane& ref = reference.planes[0];
    // The weight of a bit against absolute error at this quantiser.
    const double lambda = std::sqrt(0.85 * std::pow(2.0, quantiser / 3.0));
    const auto bits = [&](MotionVector v) { return VectorBits(v.x - predicted.x) + VectorBits(v.y - predicted.y); };
    const int cx = centre.x >> 2;
    const int cy = centre.y >> 2;
    MotionSearchResult best;
    best.cost = DBL_MAX;
    for (int dy = cy - range; dy <= cy + range; ++dy) {
        for (int dx = cx - range; dx <= cx + range; ++dx) {
            const MotionVector candidate{dx * 4, dy * 4};
            const double cost = WholeSampleSad(src, ref, block, dx, dy) + lambda * bits(candidate);
            if (cost < best.cost) best = {candidate, cost};
        }
    }
    // Half, then quarter samples around the best so far.
    for (int step = 2; step >= 1; step /= 2) {
        const MotionVector around = best.vector;
        for (int dy = -step; dy <= step; dy += step) {
            for (int dx = -step; dx <= step; dx += step) {
                const MotionVector candidate{around.x + dx, around.y + dy};
                if ((dx == 0 && dy == 0) || !IsCodableVector(candidate)) continue;
                const double cost = PredictedSad(src, ref, block, candidate) + lambda * bits(candidate);
                if (cost < best.cost) best = {candidate, cost};
            }
        }
    }
    return best;
}

}  // namespace rv40
