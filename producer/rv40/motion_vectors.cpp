#include "motion_vectors.h"

#include <algorithm>
#include <cstdlib>

#include "intra_macroblock.h"

namespace rv40 {

namespace {

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

bool DiffersMuch(MotionVector a, MotionVector b) { return std::abs(a.x - b.x) > 3 || std::abs(a.y - b.y) > 3; }

}  // namespace

MotionField::MotionField(int mb_width, int mb_height)
    : mb_width_(mb_width), vectors_(static_cast<std::size_t>(mb_width) * mb_height) {}

void MotionField::Clear() { std::fill(vectors_.begin(), vectors_.end(), MotionVector{}); }

MotionVector MotionField::Predict(const MacroblockPlace& place) const {
    const int x = place.mb_x;
    const int y = place.mb_y;
    const MotionVector left = place.left ? at(x - 1, y) : MotionVector{};
    const MotionVector above = place.up ? at(x, y - 1) : left;
    MotionVector above_right = left;
    if (place.up_right) {
        above_right = at(x + 1, y - 1);
    } else if (place.up && place.left) {
        above_right = at(x - 1, y - 1);
    }
    return MotionVector{Median(left.x, above.x, above_right.x), Median(left.y, above.y, above_right.y)};
}

std::uint32_t MotionField::EdgesToFilter(const MacroblockPlace& place) const {
    const MotionVector vector = at(place.mb_x, place.mb_y);
    std::uint32_t edges = 0;
    if (place.mb_x > 0 && DiffersMuch(vector, at(place.mb_x - 1, place.mb_y))) edges |= 0x1111;
    if (place.mb_y > 0 && !place.first_slice_row && DiffersMuch(vector, at(place.mb_x, place.mb_y - 1))) {
        edges |= 0x000F;
    }
    return edges;
}

}  // namespace rv40
