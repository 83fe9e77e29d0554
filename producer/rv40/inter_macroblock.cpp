#include "inter_macroblock.h"

#include "block_coding.h"
#include "macroblock_types.h"
#include "mode_codes.h"
#include "quantiser.h"

namespace rv40 {

namespace {

// Inter levels round up from five sixths of the way past a level.
constexpr double kInterRounding = 1.0 / 6.0;

}  // namespace

InterMacroblock CodeInter16x16(const MacroblockPicture& source, const MacroblockPicture& reference,
                               MacroblockPicture& picture, const MacroblockPlace& place, MotionVector vector,
                               MotionVector predicted, int quantiser) {
    InterMacroblock mb;
    mb.vector = vector;
    mb.difference = MotionVector{vector.x - predicted.x, vector.y - predicted.y};
    PredictInter16x16(reference, picture, place.mb_x, place.mb_y, vector);
    const int step = QuantiserStep(quantiser);
    for (int b = 0; b < 16; ++b) {
        if (CodePredictedBlock(source.planes[0], picture.planes[0], place.mb_x * 16 + (b & 3) * 4,
                               place.mb_y * 16 + (b >> 2) * 4, step, step, kInterRounding, mb.levels[b])) {
            mb.coded |= 1u << b;
        }
    }
    const int dc_step = QuantiserStep(ChromaDcQuantiser(quantiser));
    const int ac_step = QuantiserStep(ChromaAcQuantiser(quantiser));
    for (int component = 0; component < 2; ++component) {
        for (int b = 0; b < 4; ++b) {
            const int index = 16 + component * 4 + b;
            if (CodePredictedBlock(source.planes[1 + component], picture.planes[1 + component],
                                   place.mb_x * 8 + (b & 1) * 4, place.mb_y * 8 + (b >> 1) * 4, dc_step, ac_step,
                                   kInterRounding, mb.levels[index])) {
                mb.coded |= 1u << index;
            }
        }
    }
    return mb;
}

void WriteInterMacroblock(BitWriter& writer, const ResidualCodeSet& codes, int neighbour_type,
                          const InterMacroblock& mb) {
    WritePMacroblockType(writer, neighbour_type, kTypeP16x16);
    writer.PutInterleavedSigned(mb.difference.x);
    writer.PutInterleavedSigned(mb.difference.y);
    WriteCodedBlocks(writer, codes, false, mb.coded);
    for (int b = 0; b < 24; ++b) {
        if (!(mb.coded & (1u << b))) continue;
        if (b < 16) {
            WriteBlock(writer, codes, FirstPattern::kInterLuma, OtherPattern::kLuma, mb.levels[b]);
        } else {
            WriteBlock(writer, codes, FirstPattern::kInterChroma, OtherPattern::kChroma, mb.levels[b]);
        }
    }
}

}  // namespace rv40
