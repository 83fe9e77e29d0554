/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sample_shape.h"

#include <limits>

namespace encsession {

namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

const char* LayoutName(PixelLayout layout) { return layout == PixelLayout::kYuv420 ? "YUV 4:2:0" : "RGB32"; }

// Tells the two layouts apart by what the byte count can prove: YUV must match one exact count,
// while RGB has its stride worked out from the count. *why is written only on refusal, so a
// caller's string keeps its old text on success.
std::optional<SampleShape> ShapeOfSample(std::uint64_t bytes, PixelLayout layout, int width, int height,
                                         std::string* why) {
    const std::string refused = "a video sample of " + std::to_string(bytes) + " bytes is no " + LayoutName(layout) +
                                " picture of the pin's " + SizeText(width, height) + ": ";
    // Must come before the RGB branch, which divides by the height.
    if (width <= 0 || height <= 0) {
        *why = refused + "the pin has no size";
        return std::nullopt;
    }
    if (layout == PixelLayout::kYuv420) {
        // A 5x3 picture takes 15 + 2 * 3 * 2 = 27 bytes.
        const std::uint64_t expected = Yuv420Bytes(width, height);
        if (bytes != expected) {
            *why = refused + "it takes " + std::to_string(expected) + " bytes";
            return std::nullopt;
        }
        return SampleShape{layout, width, height, width};
    }
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * kRgb32BytesPerPixel;
    const std::uint64_t rows = static_cast<std::uint64_t>(height);
    const std::uint64_t stride = bytes / rows;
    // For 10x4, 192 bytes give a stride of 48 and pass; 190 leave a remainder and 120 give 30,
    // under the 40 needed. The upper bound keeps the cast to int below exact.
    if (bytes % rows != 0 || stride < row_bytes ||
        stride > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        *why = refused + "it takes " + std::to_string(height) + " rows of at least " + std::to_string(row_bytes) +
               " bytes each";
        return std::nullopt;
    }
    return SampleShape{layout, width, height, static_cast<int>(stride)};
}

}  // namespace encsession
