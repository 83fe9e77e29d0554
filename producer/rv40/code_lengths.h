/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The code lengths of the residual code sets: coded block patterns,
 * coefficient patterns and coefficient values, one code set of each kind
 * per range of quantisers, for intra and for inter macroblocks.
 */
#ifndef VANTROPEU_PRODUCER_RV40_CODE_LENGTHS_H
#define VANTROPEU_PRODUCER_RV40_CODE_LENGTHS_H

#include <cstdint>

namespace rv40 {

constexpr int kIntraCodeSets = 5;
constexpr int kInterCodeSets = 7;
constexpr int kCbpPatternSymbols = 1296;  // 16 luma patterns x 81 chroma patterns
constexpr int kCbpSymbols = 16;
constexpr int kFirstPatternSymbols = 864;  // 108 first-subblock codes x 8 subblock patterns
constexpr int kOtherPatternSymbols = 108;
constexpr int kCoefficientSymbols = 32;

extern const std::uint8_t kIntraCbpPatternLengths[kIntraCodeSets][2][kCbpPatternSymbols];
extern const std::uint8_t kIntraCbpLengths[kIntraCodeSets][8][kCbpSymbols];
extern const std::uint8_t kIntraFirstPatternLengths[kIntraCodeSets][4][kFirstPatternSymbols];
extern const std::uint8_t kIntraSecondPatternLengths[kIntraCodeSets][2][kOtherPatternSymbols];
extern const std::uint8_t kIntraThirdPatternLengths[kIntraCodeSets][2][kOtherPatternSymbols];
extern const std::uint8_t kIntraCoefficientLengths[kIntraCodeSets][kCoefficientSymbols];
extern const std::uint8_t kInterCbpPatternLengths[kInterCodeSets][kCbpPatternSymbols];
extern const std::uint8_t kInterCbpLengths[kInterCodeSets][4][kCbpSymbols];
extern const std::uint8_t kInterFirstPatternLengths[kInterCodeSets][2][kFirstPatternSymbols];
extern const std::uint8_t kInterSecondPatternLengths[kInterCodeSets][2][kOtherPatternSymbols];
extern const std::uint8_t kInterThirdPatternLengths[kInterCodeSets][2][kOtherPatternSymbols];
extern const std::uint8_t kInterCoefficientLengths[kInterCodeSets][kCoefficientSymbols];

}  // namespace rv40

#endif
