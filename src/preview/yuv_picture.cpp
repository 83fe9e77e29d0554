/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "yuv_picture.h"

namespace {

// Turns planar pixels into four-byte ones with integer arithmetic in units of 1/256, where the
// shift by 8 returns to whole values. Clamp is needed because strong colours leave the range 0 to
// 255 on either side.
unsigned char Clamp(int value) { return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

void ConvertForPreview(const YuvPicture& picture, std::vector<unsigned char>& bgrx) {
    bgrx.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::uint32_t row = 0; row < picture.height; ++row) {
        // The picture's top row first; a 32-bit picture's bottom row first.
        unsigned char* out = bgrx.data() + static_cast<std::size_t>(picture.height - 1 - row) * picture.width * 4;
        const unsigned char* y = picture.y.bytes + static_cast<std::size_t>(row) * picture.y.stride;
        // Two rows share a chroma row: in a picture 5 rows high, row 4 reads chroma row 2, the
        // last of three.
        const unsigned char* u = picture.u.bytes + static_cast<std::size_t>(row / 2) * picture.u.stride;
        const unsigned char* v = picture.v.bytes + static_cast<std::size_t>(row / 2) * picture.v.stride;
        // With U and V at 128, d and e are 0 and the pixel is grey: luma 235 gives (298 * 219 +
        // 128) >> 8 = 255, luma 16 gives 0.
        for (std::uint32_t column = 0; column < picture.width; ++column) {
            // 298 = 255/219 * 256, 409 = 1.596 * 256, 100 = 0.391 * 256,
            // 208 = 0.813 * 256, 516 = 2.018 * 256, rounded by + 128.
            const int c = 298 * (y[column] - 16);
            const int d = u[column / 2] - 128;
            const int e = v[column / 2] - 128;
            *out++ = Clamp((c + 516 * d + 128) >> 8);
            *out++ = Clamp((c - 100 * d - 208 * e + 128) >> 8);
            *out++ = Clamp((c + 409 * e + 128) >> 8);
            *out++ = 0;
        }
    }
}
