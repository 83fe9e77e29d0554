/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "quantiser.h"

#include <algorithm>
#include <cmath>

namespace rv40 {

namespace {

// libavcodec/rv34data.h: rv34_qscale_tab.
constexpr std::uint16_t kStep[32] = {60,  67,  76,  85,   96,   108,  121,  136,  152,  171, 192,
                                     216, 242, 272, 305,  341,  383,  432,  481,  544,  606, 683,
                                     767, 854, 963, 1074, 1212, 1392, 1566, 1708, 1978, 2211};

// libavcodec/rv34data.h: rv34_chroma_quant (AC, then DC).
constexpr std::uint8_t kChromaQuantiser[2][32] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25},
    {0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
     14, 15, 15, 16, 17, 18, 18, 19, 20, 20, 21, 21, 22, 22, 23, 23},
};

// libavcodec/rv40data.h: rv40_luma_dc_quant (intra, then inter).
constexpr std::uint8_t kLumaDcQuantiser[2][32] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 22, 22, 22, 22},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 20, 21, 21, 22, 23, 23, 23, 24, 24, 24, 24},
};

}  // namespace

int QuantiserStep(int quantiser) { return kStep[quantiser]; }
int ChromaAcQuantiser(int quantiser) { return kChromaQuantiser[0][quantiser]; }
int ChromaDcQuantiser(int quantiser) { return kChromaQuantiser[1][quantiser]; }
int IntraLumaDcQuantiser(int quantiser) { return kLumaDcQuantiser[0][quantiser]; }
int InterLumaDcQuantiser(int quantiser) { return kLumaDcQuantiser[1][quantiser]; }

// The weight of the squared error against the bits of a coding grows as
// the square of the quantiser's step, which doubles every 6 quantisers.
double BitWeight(int quantiser) { return 0.85 * std::exp2(quantiser / 3.0); }

std::int16_t Dequantise(int level, int step) { return static_cast<std::int16_t>((level * step + 8) >> 4); }

int Quantise(double coefficient, int step, double rounding) {
    const double magnitude = std::fabs(coefficient) * kLevelPerCoefficient / step;
    const int level = std::min(LevelBound(step), static_cast<int>(magnitude + rounding));
    return coefficient < 0 ? -level : level;
}

}  // namespace rv40
