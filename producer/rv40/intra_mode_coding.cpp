/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "intra_mode_coding.h"

#include <algorithm>

#include "intra_prediction.h"
#include "mode_codes.h"

namespace rv40 {

namespace {

// libavcodec/rv40data.h: rv40_aic_table_index. The contexts in which two
// modes are coded in one symbol: above right + 16 x above + 256 x left.
constexpr int kModePairContext[kModePairContexts] = {0x000, 0x100, 0x200, 0x011, 0x111, 0x211, 0x511,
                                                     0x611, 0x022, 0x122, 0x222, 0x722, 0x272, 0x227,
                                                     0x822, 0x282, 0x228, 0x112, 0x116, 0x221};

// One bit for each mode, from bit 0 up.
constexpr std::uint32_t kAllModes = (1u << kIntra4x4Modes) - 1;
constexpr std::uint32_t Modes(int a) { return 1u << a; }
constexpr std::uint32_t Modes(int a, int b) { return (1u << a) | (1u << b); }

// Returns the context's index in the table, or -1 if the modes are not coded as a pair there.
// Above right 1, above 1 and left 2 give 0x211, index 5. A missing neighbour's -1 yields a number
// that matches no entry.
int PairContext(int above_right, int above, int left) {
    const int pattern = above_right + above * 16 + left * 256;
    const int* found = std::find(kModePairContext, kModePairContext + kModePairContexts, pattern);
    return found == kModePairContext + kModePairContexts ? -1 : static_cast<int>(found - kModePairContext);
}

// A block without both neighbours' modes: its mode in one bit or none.
std::uint32_t ModesWithoutContext(int above, int left) {
    // With nothing to the left, the mode above decides: 1 leaves DC or vertical, told apart by one
    // bit, while 5 leaves DC alone, which takes no bits.
    if (left == -1) return above < 2 ? Modes(kMode4x4Dc, kMode4x4Vertical) : Modes(kMode4x4Dc);
    if (left == 0 || left == 2) return Modes(kMode4x4Dc, kMode4x4Horizontal);
    return Modes(kMode4x4Dc);
}

// The bit is 1 for DC and 0 for the other codable mode. The mode must come from the codable set,
// as any other would be written as if it were one of these.
void WriteModeWithoutContext(BitWriter& writer, int above, int left, int mode) {
    const std::uint32_t codable = ModesWithoutContext(above, left);
    if (codable != Modes(kMode4x4Dc)) writer.PutBit(mode == kMode4x4Dc);
}

// One bit per block, the leftmost highest: horizontal, DC, DC, horizontal is 1001 in binary,
// pattern 9.
void WriteTopRow(BitWriter& writer, const IntraModeGrid& grid, int x4, int y4) {
    int pattern = 0;
    for (int j = 0; j < 4; ++j) pattern = pattern * 2 + (grid.at(x4 + j, y4) == kMode4x4Horizontal ? 1 : 0);
    writer.Put(kTopModesCodes[pattern], kTopModesLengths[pattern]);
}

void WriteRow(BitWriter& writer, const IntraModeGrid& grid, int x4, int y4) {
    for (int j = 0; j < 4; ++j) {
        const int above_right = grid.at(x4 + j + 1, y4 - 1);
        const int above = grid.at(x4 + j, y4 - 1);
        const int left = grid.at(x4 + j - 1, y4);
        const int mode = grid.at(x4 + j, y4);
        const int pair = PairContext(above_right, above, left);
        // A pair needs a second block in this row, so the last block is coded alone whatever its
        // context. Pairs may start at any earlier block: one at j = 1 covers blocks 1 and 2 and
        // leaves 3 by itself.
        if (j < 3 && pair >= 0) {
            // Mode 2 followed by mode 4 is symbol 2 x 9 + 4 = 22.
            const int symbol = mode * 9 + grid.at(x4 + j + 1, y4);
            writer.Put(kModePairCodes[pair][symbol], kModePairLengths[pair][symbol]);
            // Together with the loop's own step this passes over the block just coded as the
            // second of the pair.
            ++j;
        } else if (above != -1 && left != -1) {
            const int context = above + left * 10;
            writer.Put(kModeCodes[context][mode], kModeLengths[context][mode]);
        } else {
            WriteModeWithoutContext(writer, above, left, mode);
        }
    }
}

}  // namespace

// modes_ is sized from the two members before it, so they must stay declared ahead of it.
IntraModeGrid::IntraModeGrid(int mb_width, int mb_height)
    : width4_(mb_width * 4), height4_(mb_height * 4), modes_(static_cast<std::size_t>(width4_) * height4_, -1) {}

void IntraModeGrid::Clear() { std::fill(modes_.begin(), modes_.end(), static_cast<std::int8_t>(-1)); }

// Anything outside the picture reads as -1, so callers may ask for the row above the first or the
// column past the last. Set makes no such check.
int IntraModeGrid::at(int x4, int y4) const {
    if (x4 < 0 || y4 < 0 || x4 >= width4_ || y4 >= height4_) return -1;
    return modes_[static_cast<std::size_t>(y4) * width4_ + x4];
}

std::uint32_t CodableModes(const IntraModeGrid& grid, int x4, int y4, bool first_slice_row) {
    // Matches WriteTopRow, which has just one bit of pattern per block to tell DC from horizontal.
    if (first_slice_row && y4 % 4 == 0) return Modes(kMode4x4Dc, kMode4x4Horizontal);
    const int above = grid.at(x4, y4 - 1);
    const int left = grid.at(x4 - 1, y4);
    if (above != -1 && left != -1) return kAllModes;
    // A block after one whose mode came in a pair is not coded alone; its
    // left neighbour is then in the macroblock, so it has both contexts.
    return ModesWithoutContext(above, left);
}

// Only the macroblock's top row can be the special one; its other three rows have modes above them
// even at the start of a slice.
void WriteIntra4x4Modes(BitWriter& writer, const IntraModeGrid& grid, int mb_x, int mb_y, bool first_slice_row) {
    for (int i = 0; i < 4; ++i) {
        if (i == 0 && first_slice_row) {
            WriteTopRow(writer, grid, mb_x * 4, mb_y * 4);
        } else {
            WriteRow(writer, grid, mb_x * 4, mb_y * 4 + i);
        }
    }
}

}  // namespace rv40
