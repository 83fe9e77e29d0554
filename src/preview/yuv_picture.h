/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A planar YUV 4:2:0 picture as the host pushes it (VT_VIDEO_YUV420): three
 * planes, each with its own stride, the U and V planes of half the width and
 * height rounded up. The preview draws 32-bit pictures, so a planar one it
 * draws is converted first: BT.601 limited range to 32-bit RGB in the
 * Windows DIB layout of the RGB pushes (blue, green, red, unused; the bottom
 * row first), with the
 * usual 8-bit fixed-point coefficients. The library links no conversion
 * library of its own; this integer conversion serves only the preview's one
 * picture in five, and the encode itself takes the planes unconverted.
 */
#ifndef VANTROPEU_PREVIEW_YUV_PICTURE_H
#define VANTROPEU_PREVIEW_YUV_PICTURE_H

#include <cstdint>
#include <vector>

struct YuvPlane {
    const unsigned char* bytes;
    std::uint32_t stride;  // bytes from one row's start to the next
};

struct YuvPicture {
    std::uint32_t width;
    std::uint32_t height;
    YuvPlane y;
    YuvPlane u;
    YuvPlane v;

    std::uint32_t ChromaWidth() const { return (width + 1) / 2; }
    std::uint32_t ChromaHeight() const { return (height + 1) / 2; }
};

// Converts the picture into `bgrx` (resized to width x height x 4 bytes).
void ConvertForPreview(const YuvPicture& picture, std::vector<unsigned char>& bgrx);

#endif
