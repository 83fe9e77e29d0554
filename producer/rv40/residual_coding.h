/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Writes a macroblock's coded block pattern and its blocks' levels with a
 * residual code set, as the decoder reads them.
 *
 * The pattern: which 8x8 luma blocks hold coded 4x4 blocks, with what each
 * chroma block pair holds (a 4-bit luma and a 0-to-80 chroma code, one
 * symbol), then for each coded 8x8 block which of its 4x4 blocks are coded,
 * then for each chroma pair of which one is coded, whether it is U.
 *
 * A block: its top left 2x2 levels with which other 2x2 subblocks are not
 * all zero (one symbol), those subblocks' levels (one symbol each), then the
 * magnitudes past the symbols' range and the signs.
 */
#ifndef VANTROPEU_PRODUCER_RV40_RESIDUAL_CODING_H
#define VANTROPEU_PRODUCER_RV40_RESIDUAL_CODING_H

#include <cstdint>

#include "bit_writer.h"
#include "residual_codes.h"

namespace rv40 {

// A macroblock's coded blocks: bit (x + 4 y) for luma block (x, y), bit
// (16 + x + 2 y) for U block (x, y) and bit (20 + x + 2 y) for V.
using CodedBlocks = std::uint32_t;

void WriteCodedBlocks(BitWriter& writer, const ResidualCodeSet& codes, bool is16x16, CodedBlocks coded);

// Writes the levels of a block in raster order. A block of all zero levels
// can be written only as a 16x16 macroblock's DC block.
void WriteBlock(BitWriter& writer, const ResidualCodeSet& codes, FirstPattern first, OtherPattern other,
                const std::int16_t levels[16]);

bool HasLevels(const std::int16_t levels[16]);

// The raster place of the `i`th level of 2x2 subblock `subblock` (0 to 3)
// in the order the subblock's symbol codes them.
int SubblockPlace(int subblock, int i);

}  // namespace rv40

#endif
