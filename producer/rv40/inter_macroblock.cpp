/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "inter_macroblock.h"

#include "block_coding.h"
#include "mode_codes.h"
#include "quantiser.h"

namespace rv40 {

namespace {

// Inter levels round up from five sixths of the way past a level.
constexpr double kInterRounding = 1.0 / 6.0;

}  // namespace

// Needs mb.type and a vector for each of its partitions filled in beforehand; sets mb.coded and
// the levels, but not mb.differences, which WriteInterMacroblock also reads. All partitions are
// predicted into `picture` before any residual is coded, since the block coders work against the
// prediction they find there.
void CodeInterMacroblock(const MacroblockPicture& source, const MacroblockPicture& reference,
                         MacroblockPicture& picture, const MacroblockPlace& place, int quantiser, InterMacroblock& mb) {
    const int x0 = place.mb_x * 16;
    const int y0 = place.mb_y * 16;
    for (int k = 0; k < PartitionCount(mb.type); ++k) {
        const Partition p = PartitionOf(mb.type, k);
        PredictInterBlock(reference, picture, x0 + p.x, y0 + p.y, p.width, p.height, mb.vectors[k]);
    }
    // Blocks are only ever added to the mask below, so a reused `mb` must not bring old bits
    // along.
    mb.coded = 0;
    const int step = QuantiserStep(quantiser);
    // Blocks whose levels are not worth their bits are left as predicted.
    // Not in intra macroblocks: what they leave out stays in the pictures
    // predicted from them, and dropping it there costs more than it saves.
    const ResidualCodeSet& codes = ChooseResidualCodeSet(quantiser, 0, true);
    const double weight = BitWeight(quantiser);
    // The same patterns that WriteInterMacroblock writes these blocks with, so that the bits
    // weighed are of the kind that will be spent.
    const BlockRate luma_rate{&codes, FirstPattern::kInterLuma, OtherPattern::kLuma, weight};
    const BlockRate chroma_rate{&codes, FirstPattern::kInterChroma, OtherPattern::kChroma, weight};
    // The mixed type's luma has its DCs quantised apart, with their own step, and is given no
    // BlockRate to weigh its blocks by.
    if (mb.type == kTypePMix16x16) {
        mb.coded = CodeLumaWithDcBlock(source.planes[0], picture.planes[0], x0, y0,
                                       QuantiserStep(InterLumaDcQuantiser(quantiser)), step, kInterRounding,
                                       mb.dc_levels, mb.levels);
    } else {
        for (int b = 0; b < 16; ++b) {
            // Raster order: block 6 lies at x0 + 8, y0 + 4. DC and AC share one step here, unlike
            // in chroma.
            if (CodePredictedBlock(source.planes[0], picture.planes[0], x0 + (b & 3) * 4, y0 + (b >> 2) * 4, step, step,
                                   kInterRounding, mb.levels[b], luma_rate)) {
                mb.coded |= 1u << b;
            }
        }
    }
    const int dc_step = QuantiserStep(ChromaDcQuantiser(quantiser));
    const int ac_step = QuantiserStep(ChromaAcQuantiser(quantiser));
    for (int component = 0; component < 2; ++component) {
        for (int b = 0; b < 4; ++b) {
            // Luma takes bits 0 to 15, U 16 to 19 and V 20 to 23; block 2 of V is 16 + 4 + 2 = 22.
            const int index = 16 + component * 4 + b;
            if (CodePredictedBlock(source.planes[1 + component], picture.planes[1 + component],
                                   place.mb_x * 8 + (b & 1) * 4, place.mb_y * 8 + (b >> 1) * 4, dc_step, ac_step,
                                   kInterRounding, mb.levels[index], chroma_rate)) {
                mb.coded |= 1u << index;
            }
        }
    }
}

void WriteInterMacroblock(BitWriter& writer, const ResidualCodeSet& inter_codes, const ResidualCodeSet& intra_codes,
                          int neighbour_type, const InterMacroblock& mb) {
    WritePMacroblockType(writer, neighbour_type, mb.type);
    for (int k = 0; k < PartitionCount(mb.type); ++k) {
        writer.PutInterleavedSigned(mb.differences[k].x);
        writer.PutInterleavedSigned(mb.differences[k].y);
    }
    const bool mixed = mb.type == kTypePMix16x16;
    // The pattern goes before the blocks, as it tells which of them follow.
    WriteCodedBlocks(writer, mixed ? intra_codes : inter_codes, mixed, mb.coded);
    // The DC block has no bit in `coded`, so it is written even when all its levels are zero.
    if (mixed) WriteBlock(writer, intra_codes, FirstPattern::kLuma16x16Dc, OtherPattern::kLuma, mb.dc_levels);
    for (int b = 0; b < 24; ++b) {
        if (!(mb.coded & (1u << b))) continue;
        // Chroma keeps the inter code set in the mixed type too; only the pattern and the luma
        // change to the intra one.
        if (b >= 16) {
            WriteBlock(writer, inter_codes, FirstPattern::kInterChroma, OtherPattern::kChroma, mb.levels[b]);
        } else if (mixed) {
            WriteBlock(writer, intra_codes, FirstPattern::kLuma16x16Ac, OtherPattern::kLuma, mb.levels[b]);
        } else {
            WriteBlock(writer, inter_codes, FirstPattern::kInterLuma, OtherPattern::kLuma, mb.levels[b]);
        }
    }
}

}  // namespace rv40
