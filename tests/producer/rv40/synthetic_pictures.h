/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Synthetic YUV 4:2:0 pictures for the encoder's tests: gradients, noise,
 * sharp text-like strokes on flat ground, flat areas, smooth waves that
 * move by fractions of a sample, and tiles of noise of 8x8 luma samples that
 * each move their own way.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_RV40_SYNTHETIC_PICTURES_H
#define VANTROPEU_TESTS_PRODUCER_RV40_SYNTHETIC_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "rv40_encoder.h"

namespace rv40_test {

enum class Content { kGradient, kNoise, kText, kFlat, kMixed, kWaves, kTiles };

std::string ContentName(Content content);

struct SyntheticPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> planes[3];

    rv40::SourcePicture View() const;
};

// The picture of `content` at a size; `seed` varies it, and the content
// moves by (`shift_x`, `shift_y`) quarters of a luma sample (chroma moves
// half as far); all but waves move by whole samples, rounded down. Each
// tile moves by the shift times its own factor of -2 to 2 across and down.
SyntheticPicture MakePicture(Content content, int width, int height, int seed = 0, int shift_x = 0, int shift_y = 0);

}  // namespace rv40_test

#endif
