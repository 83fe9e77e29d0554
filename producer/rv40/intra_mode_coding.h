/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The 4x4 intra modes of a macroblock as the bitstream codes them, each row
 * of four in the context of the modes above, above right and to the left:
 * the top row of a slice's first macroblock row in one symbol (where only DC
 * and horizontal can be coded), else pairs of modes in common contexts, or
 * single modes by the modes above and to the left. Blocks with no mode to
 * their left can take only some modes.
 */
#ifndef VANTROPEU_PRODUCER_RV40_INTRA_MODE_CODING_H
#define VANTROPEU_PRODUCER_RV40_INTRA_MODE_CODING_H

#include <cstdint>
#include <vector>

#include "bit_writer.h"

namespace rv40 {

// The intra modes of a slice's 4x4 blocks: -1 where the block is not in the
// slice or not yet coded; a 16x16 macroblock's blocks hold its 16x16 mode.
class IntraModeGrid {
public:
    IntraModeGrid(int mb_width, int mb_height);

    // Forgets every mode, as a new slice begins.
    void Clear();
    int at(int x4, int y4) const;
    void Set(int x4, int y4, int mode) {
        modes_[static_cast<std::size_t>(y4) * width4_ + x4] = static_cast<std::int8_t>(mode);
    }

private:
    int width4_;
    int height4_;
    std::vector<std::int8_t> modes_;
};

// The modes that the 4x4 block (x4, y4) can be coded in (bit per mode),
// with the macroblock in the first row of its slice or not.
std::uint32_t CodableModes(const IntraModeGrid& grid, int x4, int y4, bool first_slice_row);

// Writes the modes of the macroblock (mb_x, mb_y), already in `grid`.
void WriteIntra4x4Modes(BitWriter& writer, const IntraModeGrid& grid, int mb_x, int mb_y, bool first_slice_row);

}  // namespace rv40

#endif
