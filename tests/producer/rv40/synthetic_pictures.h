/*
 * Synthetic YUV 4:2:0 pictures for the encoder's tests: gradients, noise,
 * sharp text-like strokes on flat ground, flat areas, and smooth waves that
 * move by fractions of a sample.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_RV40_SYNTHETIC_PICTURES_H
#define VANTROPEU_TESTS_PRODUCER_RV40_SYNTHETIC_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "rv40_encoder.h"

namespace rv40_test {

enum class Content { kGradient, kNoise, kText, kFlat, kMixed, kWaves };

std::string ContentName(Content content);

struct SyntheticPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> planes[3];

    rv40::SourcePicture View() const;
};

// The picture of `content` at a size; `seed` varies it, and the content
// moves by (`shift_x`, `shift_y`) quarters of a luma sample (chroma moves
// half as far); all but waves move by whole samples, rounded down.
SyntheticPicture MakePicture(Content content, int width, int height, int seed = 0, int shift_x = 0, int shift_y = 0);

}  // namespace rv40_test

#endif
