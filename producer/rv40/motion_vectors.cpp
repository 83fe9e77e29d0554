/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "motion_vectors.h"

#include <algorithm>
#include <cstdlib>

#include "intra_macroblock.h"

namespace rv40 {

namespace {

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

bool DiffersMuch(MotionVector a, MotionVector b) { return std::abs(a.x - b.x) > 3 || std::abs(a.y - b.y) > 3; }

// The 8x8 block of its macroblock (0 to 3, raster order) where a
// partition's prediction is made: its top left one.
int FirstBlockOf(MacroblockType type, int partition) {
    const Partition p = PartitionOf(type, partition);
    return (p.x / 8) + (p.y / 8) * 2;
}

// Which 8x8 blocks around and in a macroblock are decoded, as the decoder
// keeps them: four to a row, the macroblock's own at 6, 7, 10 and 11, the
// left macroblock's at 5 and 9, the one above at 2 and 3, the one above
// right at 4 and above left at 1.
struct BlockAvailability {
    bool at[12] = {};

    explicit BlockAvailability(const MacroblockPlace& place) {
        at[6] = at[7] = at[10] = at[11] = true;
        at[5] = at[9] = place.left;
        at[2] = at[3] = place.up;
        at[4] = place.up_right;
        at[1] = place.up_left;
    }
};

}  // namespace

MotionField::MotionField(int mb_width, int mb_height)
    : blocks_wide_(mb_width * 2), vectors_(static_cast<std::size_t>(mb_width) * mb_height * 4) {}

void MotionField::Clear() { std::fill(vectors_.begin(), vectors_.end(), MotionVector{}); }

void MotionField::SetMacroblock(int mb_x, int mb_y, MotionVector vector) {
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) Set(mb_x * 2 + i, mb_y * 2 + j, vector);
    }
}

void MotionField::SetPartition(const MacroblockPlace& place, MacroblockType type, int partition, MotionVector vector) {
    const Partition p = PartitionOf(type, partition);
    for (int j = 0; j < p.height / 8; ++j) {
        for (int i = 0; i < p.width / 8; ++i) Set(place.mb_x * 2 + p.x / 8 + i, place.mb_y * 2 + p.y / 8 + j, vector);
    }
}

MotionVector MotionField::Predict(const MacroblockPlace& place, MacroblockType type, int partition) const {
    const int block = FirstBlockOf(type, partition);
    const int bx = place.mb_x * 2 + (block & 1);
    const int by = place.mb_y * 2 + (block >> 1);
    const BlockAvailability availability(place);
    const bool* avail = availability.at + (block == 0 ? 6 : block == 1 ? 7 : block == 2 ? 10 : 11);
    // The above right block lies the partition's width past it; for the
    // last 8x8 block, the decoder looks above left instead.
    const int c_offset = block == 3 ? -1 : PartitionOf(type, partition).width / 8;

    const MotionVector a = avail[-1] ? at(bx - 1, by) : MotionVector{};
    const MotionVector b = avail[-4] ? at(bx, by - 1) : a;
    MotionVector c;
    if (avail[c_offset - 4]) {
        c = at(bx + c_offset, by - 1);
    } else if (avail[-4] && avail[-1]) {
        c = at(bx - 1, by - 1);
    } else {
        c = a;
    }
    return MotionVector{Median(a.x, b.x, c.x), Median(a.y, b.y, c.y)};
}

std::uint32_t MotionField::EdgesToFilter(const MacroblockPlace& place) const {
    const int bx = place.mb_x * 2;
    const int by = place.mb_y * 2;
    std::uint32_t edges = 0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const MotionVector vector = at(bx + i, by + j);
            if ((i > 0 || place.mb_x > 0) && DiffersMuch(vector, at(bx + i - 1, by + j))) {
                edges |= 0x11u << (j * 8 + i * 2);
            }
            if ((j > 0 || (place.mb_y > 0 && !place.first_slice_row)) && DiffersMuch(vector, at(bx + i, by + j - 1))) {
                edges |= 0x03u << (j * 8 + i * 2);
            }
        }
    }
    return edges;
}

}  // namespace rv40
