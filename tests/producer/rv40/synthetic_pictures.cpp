/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "synthetic_pictures.h"

#include <algorithm>
#include <cmath>

namespace rv40_test {

namespace {

// Noise that belongs to its place, so that it moves with the picture, and
// is the same in every run.
int NoiseAt(int x, int y, int plane, int seed) {
    // Unsigned arithmetic wraps, so the negative coordinates that a shift can produce hash as
    // well-defined values too.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(plane * 7 + seed) * 2246822519u;
    // The low byte of a sum of products depends only on the low bytes of x and y, so the pattern
    // would repeat every 256 samples if the high bits were not folded down here and again in the
    // return.
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

// Strokes of dark "glyphs" on light ground, a few pixels wide and tall.
bool OnStroke(int x, int y) {
    const int cell_x = x % 9;
    const int cell_y = y % 12;
    // The glyph depends on the 9x12 cell alone: at (20, 13), column 2 and row 1 give (14 + 3) % 5
    // = 2, the diagonal. Rows 9 to 11 of each cell stay blank as line spacing.
    const int glyph = (x / 9 * 7 + y / 12 * 3) % 5;
    if (cell_y >= 9) return false;
    switch (glyph) {
        case 0:
            return cell_x == 1 || cell_y == 0;
        case 1:
            return cell_x == 4 || (cell_y == 8 && cell_x < 7);
        case 2:
            return cell_x == cell_y % 7;
        case 3:
            return (cell_x == 1 || cell_x == 6) && cell_y > 2;
        default:
            return cell_y == 4 || cell_x == 2;
    }
}

// Waves at (x, y) in samples of the plane.
int WavesAt(double x, double y, int plane) {
    const double scale = plane == 0 ? 1.0 : 2.0;
    // The value stays within 128 +- 110, that is 18 to 238, so it fits a byte without clamping.
    const double value = 128 + 60 * std::sin(x * scale * 0.31 + plane) + 50 * std::cos(y * scale * 0.23 - plane);
    return static_cast<int>(std::lround(value));
}

// Rounds towards minus infinity for a positive divisor, where plain division would round towards
// zero: -5 by 4 gives -((5 + 3) / 4) = -2, not -1. Shifts of either sign thus step evenly through
// zero.
int FloorDivide(int value, int divisor) { return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor); }

int Sample(Content content, int plane, int x, int y, int width, int height, int seed) {
    const int scale = plane == 0 ? 1 : 2;
    const int fx = x * scale;
    const int fy = y * scale;
    switch (content) {
        case Content::kGradient:
            // A negative remainder, from a position shifted off the left or top, becomes the same
            // value modulo 256 in MakePicture's cast: -3 is stored as 253.
            if (plane == 0) return (fx * 255 / std::max(1, width - 1) + fy * 64 / std::max(1, height - 1) + seed) % 256;
            return plane == 1 ? 64 + fy * 128 / std::max(1, height) : 192 - fx * 128 / std::max(1, width);
        case Content::kNoise:
            return NoiseAt(x, y, plane, seed);
        case Content::kText:
            if (plane == 0) return OnStroke(fx, fy) ? 16 : 235;
            return 128;
        case Content::kFlat:
            return plane == 0 ? 90 + seed : (plane == 1 ? 110 : 150);
        case Content::kMixed:
        default: {
            // Quarters of each of the above.
            const bool right = fx * 2 >= width;
            const bool bottom = fy * 2 >= height;
            // The part is never kMixed, so the recursion goes one level deep. Positions arrive
            // already shifted, so the borders between quarters move with the content.
            const Content part =
                right ? (bottom ? Content::kFlat : Content::kNoise) : (bottom ? Content::kText : Content::kGradient);
            return Sample(part, plane, x, y, width, height, seed);
        }
    }
}

}  // namespace

std::string ContentName(Content content) {
    switch (content) {
        case Content::kGradient:
            return "gradient";
        case Content::kNoise:
            return "noise";
        case Content::kText:
            return "text";
        case Content::kFlat:
            return "flat";
        case Content::kWaves:
            return "waves";
        case Content::kTiles:
            return "tiles";
        default:
            return "mixed";
    }
}

rv40::SourcePicture SyntheticPicture::View() const {
    rv40::SourcePicture view;
    for (int p = 0; p < 3; ++p) {
        // The view borrows the planes' storage, so the picture must outlive it and its planes must
        // not be resized meanwhile.
        view.planes[p] = planes[p].data();
        view.strides[p] = p == 0 ? width : (width + 1) / 2;
    }
    return view;
}

// Each sample is looked up at its own position less the shift, so a positive shift moves the
// content right or down. Shifts count quarters of a luma sample: 8 is two luma samples or one
// chroma sample.
SyntheticPicture MakePicture(Content content, int width, int height, int seed, int shift_x, int shift_y) {
    SyntheticPicture picture;
    picture.width = width;
    picture.height = height;
    for (int p = 0; p < 3; ++p) {
        // Odd sizes round up, so 17 luma columns have 9 chroma ones; View's strides rely on the
        // same rule.
        const int w = p == 0 ? width : (width + 1) / 2;
        const int h = p == 0 ? height : (height + 1) / 2;
        picture.planes[p].resize(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Quarters of a luma sample, eighths of a chroma one.
                const int quarters = p == 0 ? 4 : 8;
                if (content == Content::kTiles) {
                    // The tile's factors, from its place in luma samples.
                    const int scale = p == 0 ? 1 : 2;
                    // Hashed from the unshifted place with a fixed seed, so the 8x8 luma tiles and
                    // their factors stay put whatever the shift or seed, and a tile's 4x4 chroma
                    // blocks get the same factors.
                    const int tile = NoiseAt(x * scale / 8, y * scale / 8, 3, 0);
                    // Each factor lies in -2 to 2: a tile value of 13 gives 13 % 5 - 2 = 1 across
                    // and 13 / 5 % 5 - 2 = 0 down, so that tile moves by shift_x sideways only.
                    const int factor_x = tile % 5 - 2;
                    const int factor_y = tile / 5 % 5 - 2;
                    picture.planes[p][static_cast<std::size_t>(y) * w + x] =
                        static_cast<std::uint8_t>(NoiseAt(x - FloorDivide(shift_x * factor_x, quarters),
                                                          y - FloorDivide(shift_y * factor_y, quarters), p, seed));
                    continue;
                }
                // Waves are evaluated at the exact fractional position, so they show motion finer
                // than a sample; the other contents move by whole samples, a luma shift of 5
                // quarters moving them by 1.
                const int value = content == Content::kWaves
                                      ? WavesAt(x - static_cast<double>(shift_x) / quarters,
                                                y - static_cast<double>(shift_y) / quarters, p)
                                      : Sample(content, p, x - FloorDivide(shift_x, quarters),
                                               y - FloorDivide(shift_y, quarters), width, height, seed);
                picture.planes[p][static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return picture;
}

}  // namespace rv40_test
