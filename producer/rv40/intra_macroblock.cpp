/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "intra_macroblock.h"

#include <algorithm>
#include <cfloat>

#include "block_coding.h"
#include "intra_decision.h"
#include "intra_prediction.h"
#include "macroblock_types.h"
#include "quantiser.h"
#include "residual_codes.h"
#include "residual_coding.h"
#include "transform.h"

namespace rv40 {

namespace {

// Intra levels round up from a third of the way past a level.
constexpr double kIntraRounding = 1.0 / 3.0;

// Both steps depend on the quantiser alone, so they are worked out once for a macroblock's eight
// chroma blocks.
struct ChromaSteps {
    int dc;
    int ac;
};

ChromaSteps ChromaStepsOf(int quantiser) {
    return {QuantiserStep(ChromaDcQuantiser(quantiser)), QuantiserStep(ChromaAcQuantiser(quantiser))};
}

// The squared error of the 4x4 block at (x, y).
int BlockSquaredError4x4(const Plane& source, const Plane& picture, int x, int y) {
    // At most 16 x 255 x 255 = 1040400, well within an int.
    int error = 0;
    for (int row = 0; row < 4; ++row) {
        const std::uint8_t* a = source.at(x, y + row);
        const std::uint8_t* b = picture.at(x, y + row);
        for (int column = 0; column < 4; ++column) error += (a[column] - b[column]) * (a[column] - b[column]);
    }
    return error;
}

// Keeps the 4x4 block at (x, y) in `kept`, or puts it back from there.
void CopyBlock4x4(Plane& picture, int x, int y, std::uint8_t kept[16], bool restore) {
    for (int row = 0; row < 4; ++row) {
        std::uint8_t* samples = picture.at(x, y + row);
        if (restore) {
            std::copy(kept + row * 4, kept + row * 4 + 4, samples);
        } else {
            std::copy(samples, samples + 4, kept + row * 4);
        }
    }
}

// The neighbours of chroma 4x4 block (i, j) in a macroblock of 4x4 blocks.
BlockNeighbours ChromaNeighbours(const MacroblockPlace& place, int i, int j) {
    BlockNeighbours n;
    n.up = j > 0 || place.up;
    n.left = i > 0 || place.left;
    n.down_left = i == 0 && j == 0;
    // On the top row the samples come from the macroblock above, or for the right block from the
    // one above and to the right. On the lower row only the left block has them, from block (1,
    // 0), coded before it; the right block would need the next macroblock.
    n.up_right = j == 0 ? (i == 0 ? place.up : place.up_right) : i == 0;
    return n;
}

// The neighbours of luma 4x4 block (i, j), coded in raster order.
BlockNeighbours LumaNeighbours(const MacroblockPlace& place, int i, int j) {
    BlockNeighbours n;
    n.up = j > 0 || place.up;
    n.left = i > 0 || place.left;
    // Only the left column can have samples below left, from the macroblock to the left. The last
    // row's would lie in the macroblock below that one, and those of the other columns in blocks
    // coded later.
    n.down_left = i == 0 && j < 3 && place.left;
    // Below the top row the last column has none: they would lie in the macroblock to the right,
    // which is coded later.
    n.up_right = j == 0 ? (i < 3 ? place.up : place.up_right) : i < 3;
    return n;
}

// The whole 16x16 block is predicted before any of it is coded, so its 4x4 blocks do not depend on
// each other's reconstruction.
void Code16x16Luma(const MacroblockPicture& source, MacroblockPicture& picture, const MacroblockPlace& place,
                   int quantiser, IntraMacroblock& mb) {
    Plane& rec = picture.planes[0];
    const int x0 = place.mb_x * 16;
    const int y0 = place.mb_y * 16;
    Predict16x16(mb.mode16x16, place.up, place.left, rec.at(x0, y0), rec.stride());
    mb.coded |= CodeLumaWithDcBlock(source.planes[0], rec, x0, y0, QuantiserStep(IntraLumaDcQuantiser(quantiser)),
                                    QuantiserStep(quantiser), kIntraRounding, mb.dc_levels, mb.levels);
}

// The prediction must already be in `picture`: CodeIntra16x16 puts it there for the whole 8x8
// block, CodeIntra4x4 for one 4x4 block at a time.
void CodeChromaBlock(const MacroblockPicture& source, MacroblockPicture& picture, const MacroblockPlace& place,
                     int component, int block, const ChromaSteps& steps, IntraMacroblock& mb) {
    const int x = place.mb_x * 8 + (block & 1) * 4;
    const int y = place.mb_y * 8 + (block >> 1) * 4;
    const int index = 16 + component * 4 + block;
    if (CodePredictedBlock(source.planes[1 + component], picture.planes[1 + component], x, y, steps.dc, steps.ac,
                           kIntraRounding, mb.levels[index])) {
        mb.coded |= 1u << index;
    }
}

}  // namespace

// Leaves the mode grid alone, unlike CodeIntra4x4; SetModes has to record the mode if this coding
// is kept.
IntraMacroblock CodeIntra16x16(const MacroblockPicture& source, MacroblockPicture& picture,
                               const MacroblockPlace& place, int mode, int quantiser) {
    IntraMacroblock mb;
    mb.is16x16 = true;
    mb.mode16x16 = mode;
    Code16x16Luma(source, picture, place, quantiser, mb);
    const ChromaSteps steps = ChromaStepsOf(quantiser);
    for (int component = 0; component < 2; ++component) {
        Plane& rec = picture.planes[1 + component];
        PredictChroma8x8(mode, place.up, place.left, rec.at(place.mb_x * 8, place.mb_y * 8), rec.stride());
        for (int block = 0; block < 4; ++block) CodeChromaBlock(source, picture, place, component, block, steps, mb);
    }
    return mb;
}

// The blocks depend on each other in raster order. Each is reconstructed and its mode set in
// `grid` before the next, which predicts from those samples and has its codable modes decided by
// those modes.
IntraMacroblock CodeIntra4x4(const MacroblockPicture& source, MacroblockPicture& picture, IntraModeGrid& grid,
                             const MacroblockPlace& place, int quantiser, int mode_trials) {
    IntraMacroblock mb;
    const Plane& src = source.planes[0];
    Plane& rec = picture.planes[0];
    const int step = QuantiserStep(quantiser);
    const ResidualCodeSet& codes = ChooseResidualCodeSet(quantiser, 0, false);
    const double weight = BitWeight(quantiser);
    for (int b = 0; b < 16; ++b) {
        const int i = b & 3;
        const int j = b >> 2;
        const int x = place.mb_x * 16 + i * 4;
        const int y = place.mb_y * 16 + j * 4;
        const BlockNeighbours neighbours = LumaNeighbours(place, i, j);
        const std::uint32_t codable = CodableModes(grid, place.mb_x * 4 + i, place.mb_y * 4 + j, place.first_slice_row);
        if (mode_trials > 1) {
            int ranked[kIntra4x4Modes];
            // Ranking fills in all codable modes, and the trials stop at the shorter count: 4
            // trials with 2 codable modes make 2.
            const int count = std::min(mode_trials, Rank4x4Modes(src, rec, x, y, neighbours, codable, ranked));
            double best = DBL_MAX;
            bool best_coded = false;
            std::uint8_t best_samples[16];
            for (int t = 0; t < count; ++t) {
                // Predicted afresh each time, as the block holds the last mode ranked or the
                // previous trial's reconstruction. The neighbouring samples are untouched, so
                // every trial starts from the same ones.
                Predict4x4(ranked[t], neighbours, rec.at(x, y), rec.stride());
                std::int16_t levels[16];
                const bool coded = CodePredictedBlock(src, rec, x, y, step, step, kIntraRounding, levels);
                BitWriter trial;
                // Written to a scratch writer only to count its bits; a block with nothing coded
                // costs none. The bits of the mode and of the coded block pattern are not counted.
                if (coded) WriteBlock(trial, codes, FirstPattern::kLuma4x4, OtherPattern::kLuma, levels);
                // With a weight of 10, an error of 200 at 12 bits costs 320 and beats an error of
                // 330 at no bits.
                const double cost =
                    BlockSquaredError4x4(src, rec, x, y) + weight * static_cast<double>(trial.bit_count());
                // On a tie the earlier trial stays, the one of lower Hadamard cost. Levels and
                // samples are both kept, since the next trial overwrites them.
                if (cost < best) {
                    best = cost;
                    best_coded = coded;
                    mb.modes[b] = ranked[t];
                    std::copy(levels, levels + 16, mb.levels[b]);
                    CopyBlock4x4(rec, x, y, best_samples, false);
                }
            }
            // The best coding as it was reconstructed.
            CopyBlock4x4(rec, x, y, best_samples, true);
            // Set only once the winner is known, as a bit set for a losing trial would stay in the
            // mask.
            if (best_coded) mb.coded |= 1u << b;
            grid.Set(place.mb_x * 4 + i, place.mb_y * 4 + j, mb.modes[b]);
            continue;
        }
        mb.modes[b] = Choose4x4Mode(src, rec, x, y, neighbours, codable);
        grid.Set(place.mb_x * 4 + i, place.mb_y * 4 + j, mb.modes[b]);
        // Choosing left the last mode tried in the block, so the chosen one is predicted again.
        Predict4x4(mb.modes[b], neighbours, rec.at(x, y), rec.stride());
        if (CodePredictedBlock(src, rec, x, y, step, step, kIntraRounding, mb.levels[b])) mb.coded |= 1u << b;
    }
    const ChromaSteps steps = ChromaStepsOf(quantiser);
    for (int component = 0; component < 2; ++component) {
        Plane& chroma = picture.planes[1 + component];
        for (int block = 0; block < 4; ++block) {
            const int i = block & 1;
            const int j = block >> 1;
            // A chroma block covers two by two luma blocks and takes the mode of their top left
            // one: chroma block (1, 1) uses modes[10].
            const int mode = mb.modes[j * 8 + i * 2];
            // Predicted just before it is coded, since later chroma blocks predict from this one's
            // reconstruction.
            Predict4x4(mode, ChromaNeighbours(place, i, j), chroma.at(place.mb_x * 8 + i * 4, place.mb_y * 8 + j * 4),
                       chroma.stride());
            CodeChromaBlock(source, picture, place, component, block, steps, mb);
        }
    }
    return mb;
}

// A 16x16 macroblock's one mode fills all 16 entries, replacing what a CodeIntra4x4 trial of the
// same macroblock may have left there.
void SetModes(IntraModeGrid& grid, const MacroblockPlace& place, const IntraMacroblock& mb) {
    for (int b = 0; b < 16; ++b) {
        grid.Set(place.mb_x * 4 + (b & 3), place.mb_y * 4 + (b >> 2), mb.is16x16 ? mb.mode16x16 : mb.modes[b]);
    }
}

namespace {

// What follows the macroblock's type: its modes and its residual.
void WriteModesAndResidual(BitWriter& writer, const ResidualCodeSet& codes, const IntraModeGrid& grid,
                           const MacroblockPlace& place, const IntraMacroblock& mb) {
    if (mb.is16x16) {
        writer.Put(static_cast<std::uint32_t>(mb.mode16x16), 2);
    } else {
        // The 4x4 modes are read from `grid`, not from mb.modes, so the two must agree by now.
        WriteIntra4x4Modes(writer, grid, place.mb_x, place.mb_y, place.first_slice_row);
    }
    WriteCodedBlocks(writer, codes, mb.is16x16, mb.coded);
    // The DC block has no bit in `coded` and so is always written.
    if (mb.is16x16) WriteBlock(writer, codes, FirstPattern::kLuma16x16Dc, OtherPattern::kLuma, mb.dc_levels);
    const FirstPattern luma = mb.is16x16 ? FirstPattern::kLuma16x16Ac : FirstPattern::kLuma4x4;
    for (int b = 0; b < 24; ++b) {
        if (!(mb.coded & (1u << b))) continue;
        if (b < 16) {
            WriteBlock(writer, codes, luma, OtherPattern::kLuma, mb.levels[b]);
        } else {
            WriteBlock(writer, codes, FirstPattern::kChroma, OtherPattern::kChroma, mb.levels[b]);
        }
    }
}

}  // namespace

void WriteIntraMacroblock(BitWriter& writer, const ResidualCodeSet& codes, const IntraModeGrid& grid,
                          const MacroblockPlace& place, const IntraMacroblock& mb) {
    // A 16x16 macroblock starts with the single bit 1, a 4x4 one with 0 and then 1.
    writer.PutBit(mb.is16x16);
    if (!mb.is16x16) writer.PutBit(true);  // no quantiser change
    WriteModesAndResidual(writer, codes, grid, place, mb);
}

// The type symbol takes the place of the leading bits of an intra picture's macroblock; all that
// follows is the same.
void WriteIntraMacroblockOfP(BitWriter& writer, const ResidualCodeSet& codes, const IntraModeGrid& grid,
                             const MacroblockPlace& place, int neighbour_type, const IntraMacroblock& mb) {
    WritePMacroblockType(writer, neighbour_type, mb.is16x16 ? kTypeIntra16x16 : kTypeIntra4x4);
    WriteModesAndResidual(writer, codes, grid, place, mb);
}

}  // namespace rv40
