#include "motion_search.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace rv40 {

namespace {

// The sum of absolute differences of the source macroblock and the
// reference's block `dx`, `dy` whole samples away, edges repeated.
int Sad16x16(const Plane& source, const Plane& reference, int x0, int y0, int dx, int dy) {
    int sad = 0;
    for (int y = 0; y < 16; ++y) {
        const int ry = std::clamp(y0 + y + dy, 0, reference.height - 1);
        for (int x = 0; x < 16; ++x) {
            const int rx = std::clamp(x0 + x + dx, 0, reference.width - 1);
            sad += std::abs(source.at(x0 + x, y0 + y)[0] - reference.at(rx, ry)[0]);
        }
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

MotionVector SearchMotion(const MacroblockPicture& source, const MacroblockPicture& reference, int mb_x, int mb_y,
                          MotionVector predicted, int range, int quantiser) {
    const Plane& src = source.planes[0];
    const Plane& ref = reference.planes[0];
    const int x0 = mb_x * 16;
    const int y0 = mb_y * 16;
    // The weight of a bit against absolute error at this quantiser.
    const double lambda = std::sqrt(0.85 * std::pow(2.0, quantiser / 3.0));
    const auto bits = [&](MotionVector v) { return VectorBits(v.x - predicted.x) + VectorBits(v.y - predicted.y); };
    MotionVector best;
    double best_cost = INT_MAX;
    for (int dy = -range; dy <= range; ++dy) {
        for (int dx = -range; dx <= range; ++dx) {
            const MotionVector candidate{dx * 4, dy * 4};
            const double cost = Sad16x16(src, ref, x0, y0, dx, dy) + lambda * bits(candidate);
            if (cost < best_cost) {
                best_cost = cost;
                best = candidate;
            }
        }
    }
    // Half, then quarter samples around the best so far.
    for (int step = 2; step >= 1; step /= 2) {
        const MotionVector centre = best;
        for (int dy = -step; dy <= step; dy += step) {
            for (int dx = -step; dx <= step; dx += step) {
                const MotionVector candidate{centre.x + dx, centre.y + dy};
                if ((dx == 0 && dy == 0) || !IsCodableVector(candidate)) continue;
                std::uint8_t prediction[256];
                PredictLuma16x16(ref, x0, y0, candidate, prediction);
                int sad = 0;
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) sad += std::abs(src.at(x0 + x, y0 + y)[0] - prediction[y * 16 + x]);
                }
                const double cost = sad + lambda * bits(candidate);
                if (cost < best_cost) {
                    best_cost = cost;
                    best = candidate;
                }
            }
        }
    }
    return best;
}

}  // namespace rv40
