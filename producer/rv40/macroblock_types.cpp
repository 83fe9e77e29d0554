/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "macroblock_types.h"

#include "intra_macroblock.h"
#include "mode_codes.h"

namespace rv40 {

namespace {

// Stores one type per macroblock and derives from it how a P macroblock's type is coded. Set fills
// the grid, NeighbourType reads it around a place, and its result selects the code set in
// WritePMacroblockType, so neighbours must be set first. The partition functions depend on the
// type alone.
constexpr int kDecoderTypes = 12;

}  // namespace

MacroblockTypes::MacroblockTypes(int mb_width, int mb_height)
    : mb_width_(mb_width), types_(static_cast<std::size_t>(mb_width) * mb_height) {}

int MacroblockTypes::NeighbourType(const MacroblockPlace& place) const {
    int count[kDecoderTypes] = {};
    const int x = place.mb_x;
    const int y = place.mb_y;
    if (place.left) ++count[at(x - 1, y)];
    if (place.up) {
        ++count[at(x, y - 1)];
        if (place.up_right) ++count[at(x + 1, y - 1)];
        if (place.up_left) ++count[at(x - 1, y - 1)];
    }
    // The most common, the first of equals.
    int most = 0;
    // Types 2 and 3 counted twice each give 2; with no neighbour every count is zero and the
    // result stays 0, kTypeIntra4x4.
    for (int type = 0; type < kDecoderTypes; ++type) {
        if (count[type] > count[most]) most = type;
    }
    return most;
}

int PartitionCount(MacroblockType type) {
    switch (type) {
        case kTypeP8x8:
            return 4;
        case kTypeP16x8:
        case kTypeP8x16:
            return 2;
        default:
            return 1;
    }
}

Partition PartitionOf(MacroblockType type, int partition) {
    switch (type) {
        case kTypeP8x8:
            // Bit 0 is the column and bit 1 the row: partition 2 starts at (0, 8).
            return {(partition & 1) * 8, (partition >> 1) * 8, 8, 8};
        case kTypeP16x8:
            return {0, partition * 8, 16, 8};
        case kTypeP8x16:
            return {partition * 8, 0, 8, 16};
        default:
            return {0, 0, 16, 16};
    }
}

void WritePMacroblockType(BitWriter& writer, int neighbour_type, MacroblockType type) {
    const int set = kPTypeSetOfNeighbourType[neighbour_type];
    // Types run up to 11 but each set has eight columns, so the type's position in kPTypeSymbols
    // is the index.
    for (int symbol = 0; symbol < 8; ++symbol) {
        if (kPTypeSymbols[symbol] == type) return writer.Put(kPTypeCodes[set][symbol], kPTypeLengths[set][symbol]);
    }
}

}  // namespace rv40
