/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "residual_coding.h"

#include <cstdlib>

namespace rv40 {

namespace {

// The places of each 2x2 subblock's levels in the order they are coded: the
// bottom left subblock has its second and third swapped.
constexpr int kSubblockPlaces[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 12, 9, 13}, {10, 11, 14, 15}};

// The magnitudes each of a subblock's four levels is coded as directly in
// its symbol; from these on, the symbol says "this or more" and an escape
// follows.
constexpr int kEscape[4] = {3, 2, 2, 2};

// The symbol of a subblock's levels: each level's magnitude up to its
// escape, in base 3 (the first one in base 4).
int SubblockSymbol(const std::int16_t levels[16], int subblock) {
    int symbol = 0;
    for (int i = 0; i < 4; ++i) {
        const int magnitude = std::abs(levels[kSubblockPlaces[subblock][i]]);
        symbol = symbol * 3 + (magnitude < kEscape[i] ? magnitude : kEscape[i]);
    }
    return symbol;
}

bool SubblockHasLevels(const std::int16_t levels[16], int subblock) {
    for (int place : kSubblockPlaces[subblock]) {
        if (levels[place] != 0) return true;
    }
    return false;
}

// A magnitude past its escape: one coefficient symbol for the first 24,
// then a symbol for the length and as many bits.
void WriteEscape(BitWriter& writer, const CodeTable& codes, int excess) {
    if (excess <= 23) return writer.Put(codes[excess]);
    int length = 1;
    while (((excess - 22) >> (length + 1)) != 0) ++length;
    writer.Put(codes[23 + length]);
    writer.Put(static_cast<std::uint32_t>(excess - 22 - (1 << length)), length);
}

void WriteSubblockLevels(BitWriter& writer, const CodeTable& codes, const std::int16_t levels[16], int subblock) {
    for (int i = 0; i < 4; ++i) {
        const int level = levels[kSubblockPlaces[subblock][i]];
        if (level == 0) continue;
        const int magnitude = std::abs(level);
        if (magnitude >= kEscape[i]) WriteEscape(writer, codes, magnitude - kEscape[i]);
        writer.PutBit(level < 0);
    }
}

// The 8x8 luma blocks' coded 4x4 blocks as cbp symbol bits (0, 1, 4, 5).
int LumaQuadrant(CodedBlocks coded, int quadrant) {
    const int shift = (quadrant & 1) * 2 + (quadrant >> 1) * 8;
    return static_cast<int>((coded >> shift) & 0x33);
}

int CbpSymbolOf(int blocks) {
    for (int symbol = 0; symbol < 16; ++symbol) {
        if (kCbpSymbolBlocks[symbol] == blocks) return symbol;
    }
    return 0;
}

}  // namespace

int SubblockPlace(int subblock, int i) { return kSubblockPlaces[subblock][i]; }

bool HasLevels(const std::int16_t levels[16]) {
    for (int i = 0; i < 16; ++i) {
        if (levels[i] != 0) return true;
    }
    return false;
}

void WriteCodedBlocks(BitWriter& writer, const ResidualCodeSet& codes, bool is16x16, CodedBlocks coded) {
    // Quadrants are flagged from the top left one in the pattern's high bit.
    int luma_pattern = 0;
    int quadrants = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        if (LumaQuadrant(coded, quadrant) == 0) continue;
        luma_pattern |= 8 >> quadrant;
        ++quadrants;
    }
    int chroma_code = 0;
    for (int pair = 0; pair < 4; ++pair) {
        const int u = (coded >> (16 + pair)) & 1;
        const int v = (coded >> (20 + pair)) & 1;
        chroma_code = chroma_code * 3 + u + v;
    }
    const int table = is16x16 ? 1 : 0;
    writer.Put(codes.cbp_pattern[table][chroma_code * 16 + luma_pattern]);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const int blocks = LumaQuadrant(coded, quadrant);
        if (blocks != 0) writer.Put(codes.cbp[table][quadrants - 1][CbpSymbolOf(blocks)]);
    }
    for (int pair = 0; pair < 4; ++pair) {
        const int u = (coded >> (16 + pair)) & 1;
        const int v = (coded >> (20 + pair)) & 1;
        if (u + v == 1) writer.PutBit(u != 0);
    }
}

void WriteBlock(BitWriter& writer, const ResidualCodeSet& codes, FirstPattern first, OtherPattern other,
                const std::int16_t levels[16]) {
    int pattern = 0;
    for (int subblock = 1; subblock < 4; ++subblock) {
        if (SubblockHasLevels(levels, subblock)) pattern |= 4 >> (subblock - 1);
    }
    writer.Put(codes.first_pattern[static_cast<int>(first)][SubblockSymbol(levels, 0) * 8 + pattern]);
    const CodeTable& coefficient = codes.coefficient;
    WriteSubblockLevels(writer, coefficient, levels, 0);
    const int set = static_cast<int>(other);
    for (int subblock = 1; subblock < 4; ++subblock) {
        if (!(pattern & (4 >> (subblock - 1)))) continue;
        const CodeTable& table = subblock == 3 ? codes.third_pattern[set] : codes.second_pattern[set];
        writer.Put(table[SubblockSymbol(levels, subblock)]);
        WriteSubblockLevels(writer, coefficient, levels, subblock);
    }
}

}  // namespace rv40
