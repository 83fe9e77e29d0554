/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One coefficient's quantiser level, as every version of ScaleToLevels
 * works it out where it takes coefficients one at a time.
 */
#ifndef VANTROPEU_PRODUCER_RV40_LEVEL_SCALING_H
#define VANTROPEU_PRODUCER_RV40_LEVEL_SCALING_H

#include <algorithm>
#include <cstdint>

namespace rv40 {

// The level of `coefficient` into `level`; true where its scaled magnitude
// lies within `margin` of a whole number.
inline bool ScaleToLevel(int coefficient, double scale, double rounding, double most, double margin,
                         std::int16_t* level) {
    const double magnitude = static_cast<double>(coefficient < 0 ? -coefficient : coefficient);
    const double scaled = std::min(magnitude * scale + rounding, most);
    const int truncated = static_cast<int>(scaled);
    const double fraction = scaled - truncated;
    *level = static_cast<std::int16_t>(coefficient < 0 ? -truncated : truncated);
    return fraction < margin || fraction > 1 - margin;
}

}  // namespace rv40

#endif
