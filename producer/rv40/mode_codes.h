/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The codes of the 4x4 intra prediction modes (the top row of a slice, pairs
 * and single modes in the context of their neighbours) and of the P picture
 * macroblock types, each given as code word and length per symbol.
 */
#ifndef VANTROPEU_PRODUCER_RV40_MODE_CODES_H
#define VANTROPEU_PRODUCER_RV40_MODE_CODES_H

#include <cstdint>

namespace rv40 {

constexpr int kModePairContexts = 20;
constexpr int kModeContexts = 90;  // above mode + 10 x left mode

extern const std::uint8_t kTopModesCodes[16];
extern const std::uint8_t kTopModesLengths[16];
extern const std::uint16_t kModePairCodes[kModePairContexts][81];
extern const std::uint8_t kModePairLengths[kModePairContexts][81];
extern const std::uint8_t kModeCodes[kModeContexts][9];
extern const std::uint8_t kModeLengths[kModeContexts][9];
extern const std::uint8_t kPTypeCodes[7][8];
extern const std::uint8_t kPTypeLengths[7][8];
extern const std::uint8_t kPTypeSymbols[8];
extern const std::uint8_t kPTypeSetOfNeighbourType[12];

}  // namespace rv40

#endif
