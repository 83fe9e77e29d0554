/*
 * Codes one macroblock of a P picture: a 16x16 block predicted from the
 * previous picture at one motion vector, with its residual, or skipped
 * (predicted at the zero vector with no residual). Reconstructed in place
 * as the decoder will reconstruct it.
 */
#ifndef VANTROPEU_PRODUCER_RV40_INTER_MACROBLOCK_H
#define VANTROPEU_PRODUCER_RV40_INTER_MACROBLOCK_H

#include <cstdint>

#include "bit_writer.h"
#include "intra_macroblock.h"
#include "motion_compensation.h"
#include "picture.h"
#include "residual_codes.h"
#include "residual_coding.h"

namespace rv40 {

struct InterMacroblock {
    MotionVector vector;
    MotionVector difference;  // from the predicted vector
    CodedBlocks coded = 0;
    std::int16_t levels[24][16] = {};
};

// Codes the macroblock at `place` at `vector` from `reference`,
// reconstructing it in `picture`.
InterMacroblock CodeInter16x16(const MacroblockPicture& source, const MacroblockPicture& reference,
                               MacroblockPicture& picture, const MacroblockPlace& place, MotionVector vector,
                               MotionVector predicted, int quantiser);

// Writes a coded (not skipped) macroblock after the count of skipped ones
// before it: its type, coded by its neighbours' type, its vector and
// residual.
void WriteInterMacroblock(BitWriter& writer, const ResidualCodeSet& codes, int neighbour_type,
                          const InterMacroblock& mb);

}  // namespace rv40

#endif
