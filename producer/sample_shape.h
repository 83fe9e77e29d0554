/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What a video sample holds, read from the pin's format and the sample's
 * byte count, never guessed: the pin states the picture's width, height and
 * pixel layout, and a sample of that layout has one byte count (or, for
 * 32-bit RGB, one for every row stride).
 *
 *  - 32-bit RGB in the Windows DIB layout (B, G, R, unused byte), rows
 *    bottom-up: the pin's height of rows, each of the same stride of at
 *    least 4 x width bytes (the host's own stride, padding included), so
 *    the byte count is height x stride.
 *  - Planar YUV 4:2:0: the Y plane of width x height, then U, then V of
 *    (width + 1) / 2 x (height + 1) / 2, rows unpadded, top row first.
 *
 * A sample of any other byte count does not hold a picture of the pin's
 * format and is refused, with the reason.
 */
#ifndef VANTROPEU_PRODUCER_SAMPLE_SHAPE_H
#define VANTROPEU_PRODUCER_SAMPLE_SHAPE_H

#include <cstdint>
#include <optional>
#include <string>

#include "session_settings.h"

namespace encsession {

constexpr int kRgb32BytesPerPixel = 4;

struct SampleShape {
    PixelLayout layout = PixelLayout::kRgb32;
    int width = 0;
    int height = 0;
    // Bytes from one row to the next: of the RGB rows, or of the Y plane.
    int stride = 0;

    bool operator==(const SampleShape&) const = default;
};

// The chroma planes' sides of a YUV 4:2:0 picture.
constexpr int ChromaSide(int side) { return (side + 1) / 2; }

// The bytes of a YUV 4:2:0 picture of width x height.
constexpr std::uint64_t Yuv420Bytes(int width, int height) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) +
           2 * static_cast<std::uint64_t>(ChromaSide(width)) * static_cast<std::uint64_t>(ChromaSide(height));
}

// The shape of a sample of `bytes` bytes on a pin of this layout and size,
// or nothing, with the reason in *why, when the bytes hold no such picture.
std::optional<SampleShape> ShapeOfSample(std::uint64_t bytes, PixelLayout layout, int width, int height,
                                         std::string* why);

// The layout's name, for messages: "RGB32", "YUV 4:2:0".
const char* LayoutName(PixelLayout layout);

}  // namespace encsession

#endif
