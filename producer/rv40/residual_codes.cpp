/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "residual_codes.h"

#include "code_lengths.h"

namespace rv40 {

namespace {

// libavcodec/rv34data.h: rv34_quant_to_vlc_set (intra, then inter). The
// decoder's table stops at quantiser 30; at 31 its intra row reads on into
// the inter row's first entry (0) and older decoders clip to 30 (0 too). No
// inter slice is coded at 31, where the decoders disagree.
const std::uint8_t kCodeSetOfQuantiser[2][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6},
};

// Fills every table of each set, since intra macroblocks can be 16x16 ones or not and use all four
// first patterns.
std::vector<ResidualCodeSet> BuildIntraSets() {
    std::vector<ResidualCodeSet> sets(kIntraCodeSets);
    for (int set = 0; set < kIntraCodeSets; ++set) {
        ResidualCodeSet& codes = sets[set];
        for (int is16 = 0; is16 < 2; ++is16) {
            codes.cbp_pattern[is16] = CodesFromLengths(kIntraCbpPatternLengths[set][is16], kCbpPatternSymbols);
            codes.second_pattern[is16] = CodesFromLengths(kIntraSecondPatternLengths[set][is16], kOtherPatternSymbols);
            codes.third_pattern[is16] = CodesFromLengths(kIntraThirdPatternLengths[set][is16], kOtherPatternSymbols);
            for (int coded = 0; coded < 4; ++coded) {
                // The length rows alternate between the two macroblock kinds within each count of
                // coded blocks: is16 = 1 with coded = 2 reads row 5.
                codes.cbp[is16][coded] = CodesFromLengths(kIntraCbpLengths[set][is16 + coded * 2], kCbpSymbols);
            }
        }
        for (int kind = 0; kind < 4; ++kind) {
            codes.first_pattern[kind] = CodesFromLengths(kIntraFirstPatternLengths[set][kind], kFirstPatternSymbols);
        }
        codes.coefficient = CodesFromLengths(kIntraCoefficientLengths[set], kCoefficientSymbols);
    }
    return sets;
}

// Leaves cbp_pattern[1], cbp[1] and the last two first patterns empty, so an inter set must not be
// indexed there: `WriteCodedBlocks` can take one only with is16x16 false.
std::vector<ResidualCodeSet> BuildInterSets() {
    std::vector<ResidualCodeSet> sets(kInterCodeSets);
    for (int set = 0; set < kInterCodeSets; ++set) {
        ResidualCodeSet& codes = sets[set];
        codes.cbp_pattern[0] = CodesFromLengths(kInterCbpPatternLengths[set], kCbpPatternSymbols);
        for (int coded = 0; coded < 4; ++coded) {
            codes.cbp[0][coded] = CodesFromLengths(kInterCbpLengths[set][coded], kCbpSymbols);
        }
        // Kind 0 is luma and 1 chroma, as in `OtherPattern` and the inter values of
        // `FirstPattern`.
        for (int kind = 0; kind < 2; ++kind) {
            codes.first_pattern[kind] = CodesFromLengths(kInterFirstPatternLengths[set][kind], kFirstPatternSymbols);
            codes.second_pattern[kind] = CodesFromLengths(kInterSecondPatternLengths[set][kind], kOtherPatternSymbols);
            codes.third_pattern[kind] = CodesFromLengths(kInterThirdPatternLengths[set][kind], kOtherPatternSymbols);
        }
        codes.coefficient = CodesFromLengths(kInterCoefficientLengths[set], kCoefficientSymbols);
    }
    return sets;
}

}  // namespace

// The symbol's bits run opposite to the blocks: 8 stands for the top left block (0x01), 4 for the
// top right, 2 for the bottom left and 1 for the bottom right. Each combination appears once, so
// `CbpSymbolOf` can search it backwards.
const std::uint8_t kCbpSymbolBlocks[16] = {0x00, 0x20, 0x10, 0x30, 0x02, 0x22, 0x12, 0x32,
                                           0x01, 0x21, 0x11, 0x31, 0x03, 0x23, 0x13, 0x33};

// Lengths must lie within 0 to 16, as they index the counts unchecked. Lengths {2, 1, 0, 2} give
// the codes 10, 0, none and 11.
CodeTable CodesFromLengths(const std::uint8_t* lengths, int count) {
    constexpr int kMaxLength = 16;
    int of_length[kMaxLength + 1] = {};
    for (int symbol = 0; symbol < count; ++symbol) ++of_length[lengths[symbol]];
    // The first code word of each length.
    std::uint32_t next[kMaxLength + 2] = {};
    // Symbols without a code were counted here too; left in, they would push up the first code
    // word of length 1 and all after it.
    of_length[0] = 0;
    // Each length starts just past the last code word of the one before, with a bit appended, so
    // no code is the prefix of another. One code of length 1 makes length 2 start at (0 + 1) << 1
    // = 2.
    for (int length = 0; length < kMaxLength; ++length) next[length + 1] = (next[length] + of_length[length]) << 1;
    CodeTable codes(count);
    for (int symbol = 0; symbol < count; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) continue;
        codes[symbol] = Code{next[length]++, length};
    }
    return codes;
}

// The sets are built on the first call and kept for the program's life, so the reference returned
// stays valid. Slice threads may share them, as they are never changed afterwards. The quantiser
// must be 0 to 31.
const ResidualCodeSet& ChooseResidualCodeSet(int quantiser, int modifier, bool inter) {
    static const std::vector<ResidualCodeSet> intra_sets = BuildIntraSets();
    static const std::vector<ResidualCodeSet> inter_sets = BuildInterSets();
    // The modifier shifts only the choice of set, and the limits keep the index at 30 or below.
    // Intra quantiser 10 uses set 1 unmodified, but set 3 with modifier 2, as quantiser 20. From
    // 19 to 25, modifier 2 adds 5 like modifier 1.
    if (modifier == 2 && quantiser < 19) {
        quantiser += 10;
    } else if (modifier != 0 && quantiser < 26) {
        quantiser += 5;
    }
    return inter ? inter_sets[kCodeSetOfQuantiser[1][quantiser]] : intra_sets[kCodeSetOfQuantiser[0][quantiser]];
}

}  // namespace rv40
