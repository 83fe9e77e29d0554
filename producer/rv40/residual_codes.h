/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The residual code sets as the decoder builds them from the code lengths:
 * the code words of each length follow each other in symbol order, shorter
 * codes first. Which set a slice uses follows from its quantiser.
 */
#ifndef VANTROPEU_PRODUCER_RV40_RESIDUAL_CODES_H
#define VANTROPEU_PRODUCER_RV40_RESIDUAL_CODES_H

#include <cstdint>
#include <vector>

#include "bit_writer.h"

namespace rv40 {

// The code of each symbol of an alphabet; length 0 where a symbol has none.
using CodeTable = std::vector<Code>;

CodeTable CodesFromLengths(const std::uint8_t* lengths, int count);

// The first coefficient pattern of a block: by what the block is (intra
// code sets have the four, inter ones the first two).
enum class FirstPattern {
    kChroma = 0,
    kLuma4x4 = 1,
    kLuma16x16Ac = 2,
    kLuma16x16Dc = 3,
    kInterLuma = 0,
    kInterChroma = 1,
};
// The code sets of the other subblocks: luma or chroma.
enum class OtherPattern { kLuma = 0, kChroma = 1 };

struct ResidualCodeSet {
    // By whether the macroblock is a 16x16 one (inter sets have only [0]).
    CodeTable cbp_pattern[2];
    // By 16x16 or not and by the number of coded 8x8 luma blocks less one;
    // indexed by the symbol's place in kCbpSymbolBlocks.
    CodeTable cbp[2][4];
    CodeTable first_pattern[4];
    CodeTable second_pattern[2];
    CodeTable third_pattern[2];
    CodeTable coefficient;
};

// The coded 4x4 blocks of an 8x8 luma block that each cbp symbol stands
// for: bits 0, 1, 4 and 5 for its top left, top right, bottom left and
// bottom right block (libavcodec/rv34data.h: rv34_cbp_code).
extern const std::uint8_t kCbpSymbolBlocks[16];

// The code set of intra or inter macroblocks at a quantiser, with the
// slice header's code set modifier (0 to 2).
const ResidualCodeSet& ChooseResidualCodeSet(int quantiser, int modifier, bool inter);

}  // namespace rv40

#endif
