/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Codes one inter macroblock of a P picture: each partition predicted from
 * the previous picture at its motion vector, then the residual, as 4x4
 * blocks or (the mixed 16x16 type) as 16x16 intra macroblocks code their
 * luma, with a block of its DCs. Reconstructed in place as the decoder will
 * reconstruct it.
 */
#ifndef VANTROPEU_PRODUCER_RV40_INTER_MACROBLOCK_H
#define VANTROPEU_PRODUCER_RV40_INTER_MACROBLOCK_H

#include <cstdint>

#include "bit_writer.h"
#include "intra_macroblock.h"
#include "macroblock_types.h"
#include "motion_compensation.h"
#include "picture.h"
#include "residual_codes.h"
#include "residual_coding.h"

namespace rv40 {

struct InterMacroblock {
    MacroblockType type = kTypeP16x16;
    MotionVector vectors[4];      // one for each partition, in their order
    MotionVector differences[4];  // from each one's predicted vector
    CodedBlocks coded = 0;
    std::int16_t dc_levels[16] = {};  // the mixed 16x16 type's luma DCs
    std::int16_t levels[24][16] = {};
};

// Predicts the macroblock at `place` from `reference` by `mb`'s type and
// vectors and codes its residual, reconstructing it in `picture`.
void CodeInterMacroblock(const MacroblockPicture& source, const MacroblockPicture& reference,
                         MacroblockPicture& picture, const MacroblockPlace& place, int quantiser, InterMacroblock& mb);

// Writes a coded (not skipped) macroblock after the count of skipped ones
// before it: its type, coded by its neighbours' type, its vectors'
// differences and residual. The mixed type codes its luma with the intra
// code set.
void WriteInterMacroblock(BitWriter& writer, const ResidualCodeSet& inter_codes, const ResidualCodeSet& intra_codes,
                          int neighbour_type, const InterMacroblock& mb);

}  // namespace rv40

#endif
