/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "motion_compensation.h"

#include <algorithm>

namespace rv40 {

namespace {

// libavcodec/rv40dsp.c: rv40_bias, by eighth row and column over 2.
constexpr int kChromaBias[4][4] = {{0, 16, 32, 16}, {32, 28, 32, 28}, {0, 32, 16, 32}, {32, 28, 32, 28}};

int Sample(const Plane& plane, int x, int y) {
    return plane.at(std::clamp(x, 0, plane.width - 1), std::clamp(y, 0, plane.height - 1))[0];
}

// libavcodec/rv40dsp.c: the filter of each quarter position past a whole
// sample (taps on the two nearest samples, and the shift); the half one is
// H.264's.
struct Taps {
    int near;
    int far;
    int shift;
};
constexpr Taps kQuarterTaps[4] = {{0, 0, 0}, {52, 20, 6}, {20, 20, 5}, {20, 52, 6}};

// Six samples filtered: s[0..5] are those from two before to three after.
int Filter(const int s[6], const Taps& taps) {
    const int sum = s[0] + s[5] - 5 * (s[1] + s[4]) + s[2] * taps.near + s[3] * taps.far + (1 << (taps.shift - 1));
    return std::clamp(sum >> taps.shift, 0, 255);
}

// The reference's sample at (x, y) filtered across to quarter `fx`.
int Across(const Plane& reference, int x, int y, int fx) {
    if (fx == 0) return Sample(reference, x, y);
    int s[6];
    for (int k = 0; k < 6; ++k) s[k] = Sample(reference, x - 2 + k, y);
    return Filter(s, kQuarterTaps[fx]);
}

// The decoder's bilinear chroma filter at eighth position (fx, fy).
void ChromaBlock(const Plane& reference, Plane& picture, int x0, int y0, int width, int height, int dx, int dy, int fx,
                 int fy) {
    const int a = (8 - fx) * (8 - fy);
    const int b = fx * (8 - fy);
    const int c = (8 - fx) * fy;
    const int d = fx * fy;
    const int bias = kChromaBias[fy >> 1][fx >> 1];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x0 + x + dx;
            const int sy = y0 + y + dy;
            int sum;
            if (d != 0) {
                sum = a * Sample(reference, sx, sy) + b * Sample(reference, sx + 1, sy) +
                      c * Sample(reference, sx, sy + 1) + d * Sample(reference, sx + 1, sy + 1);
            } else {
                // One direction only, or none, as the decoder's filter has it.
                const int next = c != 0 ? Sample(reference, sx, sy + 1) : Sample(reference, sx + 1, sy);
                sum = a * Sample(reference, sx, sy) + (b + c) * next;
            }
            picture.at(x0 + x, y0 + y)[0] = static_cast<std::uint8_t>((sum + bias) >> 6);
        }
    }
}

}  // namespace

bool IsCodableVector(MotionVector vector) { return !((vector.x & 3) == 3 && (vector.y & 3) == 3); }

void PredictLuma(const Plane& reference, int x0, int y0, int width, int height, MotionVector vector,
                 std::uint8_t* prediction) {
    const int fx = vector.x & 3;
    const int fy = vector.y & 3;
    const int sx = x0 + (vector.x >> 2);
    const int sy = y0 + (vector.y >> 2);
    // The samples the filters reach, two before to three after the block.
    const bool inside =
        sx - 2 >= 0 && sy - 2 >= 0 && sx + width + 3 <= reference.width && sy + height + 3 <= reference.height;
    for (int x = 0; x < width; ++x) {
        // The column filtered across, two rows above to three below.
        int column[16 + 5];
        for (int y = -2; y < height + 3; ++y) {
            if (!inside) {
                column[y + 2] = Across(reference, sx + x, sy + y, fx);
                continue;
            }
            const std::uint8_t* row = reference.at(sx + x, sy + y);
            if (fx == 0) {
                column[y + 2] = row[0];
                continue;
            }
            const int s[6] = {row[-2], row[-1], row[0], row[1], row[2], row[3]};
            column[y + 2] = Filter(s, kQuarterTaps[fx]);
        }
        for (int y = 0; y < height; ++y) {
            prediction[y * width + x] =
                static_cast<std::uint8_t>(fy == 0 ? column[y + 2] : Filter(column + y, kQuarterTaps[fy]));
        }
    }
}

void QuarterSamplePlanes::Build(const Plane& reference) {
    width_ = reference.width;
    height_ = reference.height;
    stride_ = width_ + 2 * kMargin;
    const int rows = height_ + 2 * kMargin;
    // Each column filtered across, with the rows the filter down needs:
    // two above the first and three below the last.
    const int across_rows = rows + 5;
    std::vector<int> across(static_cast<std::size_t>(stride_) * across_rows);
    for (int fx = 0; fx < 4; ++fx) {
        for (int r = 0; r < across_rows; ++r) {
            const int y = std::clamp(r - kMargin - 2, 0, height_ - 1);
            const std::uint8_t* row = reference.at(0, y);
            int* out = across.data() + static_cast<std::size_t>(r) * stride_;
            for (int c = 0; c < stride_; ++c) {
                const int x = c - kMargin;
                if (x < 2 || x + 3 >= width_) {
                    out[c] = Across(reference, x, y, fx);
                } else if (fx == 0) {
                    out[c] = row[x];
                } else {
                    const int taps[6] = {row[x - 2], row[x - 1], row[x], row[x + 1], row[x + 2], row[x + 3]};
                    out[c] = Filter(taps, kQuarterTaps[fx]);
                }
            }
        }
        for (int fy = 0; fy < 4; ++fy) {
            std::vector<std::uint8_t>& plane = planes_[fy * 4 + fx];
            plane.resize(static_cast<std::size_t>(stride_) * rows);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < stride_; ++c) {
                    int value;
                    if (fy == 0) {
                        value = across[static_cast<std::size_t>(r + 2) * stride_ + c];
                    } else {
                        int column[6];
                        for (int k = 0; k < 6; ++k) column[k] = across[static_cast<std::size_t>(r + k) * stride_ + c];
                        value = Filter(column, kQuarterTaps[fy]);
                    }
                    plane[static_cast<std::size_t>(r) * stride_ + c] = static_cast<std::uint8_t>(value);
                }
            }
        }
    }
}

bool QuarterSamplePlanes::Covers(int x0, int y0, int width, int height, MotionVector vector) const {
    const int x = x0 + (vector.x >> 2);
    const int y = y0 + (vector.y >> 2);
    return x >= -kMargin && y >= -kMargin && x + width <= width_ + kMargin && y + height <= height_ + kMargin;
}

void PredictLuma16x16(const Plane& reference, int x0, int y0, MotionVector vector, std::uint8_t prediction[256]) {
    PredictLuma(reference, x0, y0, 16, 16, vector, prediction);
}

void PredictInterBlock(const MacroblockPicture& reference, MacroblockPicture& picture, int x0, int y0, int width,
                       int height, MotionVector vector) {
    std::uint8_t luma[256];
    PredictLuma(reference.planes[0], x0, y0, width, height, vector, luma);
    for (int y = 0; y < height; ++y)
        std::copy(luma + y * width, luma + y * width + width, picture.planes[0].at(x0, y0 + y));
    // Chroma moves half as far, in eighths: the decoder halves the vector
    // toward zero and takes its eighths in steps of two.
    const int cx = vector.x / 2;
    const int cy = vector.y / 2;
    int fx = (cx & 3) << 1;
    int fy = (cy & 3) << 1;
    if (fx == 6 && fy == 6) fx = fy = 4;
    for (int p = 1; p < 3; ++p) {
        ChromaBlock(reference.planes[p], picture.planes[p], x0 / 2, y0 / 2, width / 2, height / 2, cx >> 2, cy >> 2, fx,
                    fy);
    }
}

void PredictInter16x16(const MacroblockPicture& reference, MacroblockPicture& picture, int mb_x, int mb_y,
                       MotionVector vector) {
    PredictInterBlock(reference, picture, mb_x * 16, mb_y * 16, 16, 16, vector);
}

}  // namespace rv40
