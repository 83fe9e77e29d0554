/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Codes one intra macroblock: as a 16x16 block (one mode, a block of the
 * 16 luma DCs, then each 4x4 block's other coefficients) or as 16 4x4
 * blocks each predicted in its own mode from its reconstructed neighbours;
 * chroma follows the luma's modes. The macroblock is reconstructed in place
 * as the decoder will reconstruct it, and its codes kept to be written.
 */
#ifndef VANTROPEU_PRODUCER_RV40_INTRA_MACROBLOCK_H
#define VANTROPEU_PRODUCER_RV40_INTRA_MACROBLOCK_H

#include <cstdint>

#include "bit_writer.h"
#include "intra_mode_coding.h"
#include "picture.h"
#include "residual_codes.h"
#include "residual_coding.h"

namespace rv40 {

// Where a macroblock is and which of its neighbours are in its slice.
struct MacroblockPlace {
    int mb_x = 0;
    int mb_y = 0;
    bool up = false;
    bool left = false;
    bool up_right = false;
    bool up_left = false;
    bool first_slice_row = true;
};

struct IntraMacroblock {
    bool is16x16 = false;
    int mode16x16 = 0;
    int modes[16] = {};  // 4x4 modes in raster order
    CodedBlocks coded = 0;
    std::int16_t dc_levels[16] = {};
    std::int16_t levels[24][16] = {};  // 16 luma blocks in raster order, 4 U, 4 V
};

// Codes the macroblock at `place` of `source` as a 16x16 one in `mode`, or
// as 4x4 blocks in modes it chooses, reconstructing it in `picture`.
IntraMacroblock CodeIntra16x16(const MacroblockPicture& source, MacroblockPicture& picture,
                               const MacroblockPlace& place, int mode, int quantiser);
// Each block's mode is the best by Hadamard cost, or where `mode_trials`
// is above 1, the best by squared error and residual bits of that many
// modes of the least Hadamard cost, each coded in full.
IntraMacroblock CodeIntra4x4(const MacroblockPicture& source, MacroblockPicture& picture, IntraModeGrid& grid,
                             const MacroblockPlace& place, int quantiser, int mode_trials = 1);

// Sets the macroblock's modes in `grid`, as they are context for the next.
void SetModes(IntraModeGrid& grid, const MacroblockPlace& place, const IntraMacroblock& mb);

// Writes the macroblock of an intra picture; its modes are in `grid`.
void WriteIntraMacroblock(BitWriter& writer, const ResidualCodeSet& codes, const IntraModeGrid& grid,
                          const MacroblockPlace& place, const IntraMacroblock& mb);
// The same in a P picture, where its type is coded by its neighbours'.
void WriteIntraMacroblockOfP(BitWriter& writer, const ResidualCodeSet& codes, const IntraModeGrid& grid,
                             const MacroblockPlace& place, int neighbour_type, const IntraMacroblock& mb);

}  // namespace rv40

#endif
