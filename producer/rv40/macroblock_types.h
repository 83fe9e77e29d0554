/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The types of a P picture's macroblocks, as the decoder numbers them, and
 * the code of each type: chosen by the type most common among the
 * neighbours to the left, above, above right and above left.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MACROBLOCK_TYPES_H
#define VANTROPEU_PRODUCER_RV40_MACROBLOCK_TYPES_H

#include <cstdint>
#include <vector>

#include "bit_writer.h"

namespace rv40 {

struct MacroblockPlace;

// libavcodec/rv34.h: the RV34_MB_* types our encoder codes. Skipped
// macroblocks count as 16x16 ones. 8x8 ones have four vectors, 16x8 and
// 8x16 ones two (the top or left partition first); the mixed 16x16 type
// has one, and codes its luma DCs in a block of their own as 16x16 intra
// macroblocks do.
enum MacroblockType {
    kTypeIntra4x4 = 0,
    kTypeIntra16x16 = 1,
    kTypeP16x16 = 2,
    kTypeP8x8 = 3,
    kTypeP16x8 = 8,
    kTypeP8x16 = 9,
    kTypePMix16x16 = 11,
};

// The partitions of an inter type, each with its own vector.
int PartitionCount(MacroblockType type);

// Where partition `partition` of an inter type lies in its macroblock, in
// luma samples.
struct Partition {
    int x;
    int y;
    int width;
    int height;
};
Partition PartitionOf(MacroblockType type, int partition);

class MacroblockTypes {
public:
    MacroblockTypes(int mb_width, int mb_height);

    void Set(int mb_x, int mb_y, MacroblockType type) {
        types_[static_cast<std::size_t>(mb_y) * mb_width_ + mb_x] = static_cast<std::uint8_t>(type);
    }
    // The type that picks the code set of the macroblock at `place`.
    int NeighbourType(const MacroblockPlace& place) const;

private:
    int at(int mb_x, int mb_y) const { return types_[static_cast<std::size_t>(mb_y) * mb_width_ + mb_x]; }

    int mb_width_;
    std::vector<std::uint8_t> types_;
};

void WritePMacroblockType(BitWriter& writer, int neighbour_type, MacroblockType type);

}  // namespace rv40

#endif
