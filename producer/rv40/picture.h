/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Pictures the encoder works on: three planes of 4:2:0 samples, sized in
 * whole macroblocks.
 */
#ifndef VANTROPEU_PRODUCER_RV40_PICTURE_H
#define VANTROPEU_PRODUCER_RV40_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rv40 {

// Rows follow one another without padding, so the stride equals the width and sample (x, y) lies
// at y * width + x. `at` checks no bounds, and its pointers hold only until `samples` is resized
// or replaced.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), samples(static_cast<std::size_t>(w) * h) {}
    std::ptrdiff_t stride() const { return width; }
    std::uint8_t* at(int x, int y) { return samples.data() + static_cast<std::ptrdiff_t>(y) * width + x; }
    const std::uint8_t* at(int x, int y) const { return samples.data() + static_cast<std::ptrdiff_t>(y) * width + x; }
};

struct MacroblockPicture {
    Plane planes[3];

    MacroblockPicture() = default;
    // For 45 x 30 macroblocks the luma plane is 720 x 480 and each chroma plane 360 x 240.
    MacroblockPicture(int mb_width, int mb_height)
        : planes{Plane(mb_width * 16, mb_height * 16), Plane(mb_width * 8, mb_height * 8),
                 Plane(mb_width * 8, mb_height * 8)} {}
};

}  // namespace rv40

#endif
