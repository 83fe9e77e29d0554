/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "motion_compensation.h"

#include <algorithm>
#include <cstring>

#include "sample_kernels.h"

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
constexpr SixTaps kQuarterTaps[4] = {{0, 0, 0}, {52, 20, 6}, {20, 20, 5}, {20, 52, 6}};

// The decoder's bilinear chroma filter at eighth position (fx, fy): read
// in place where the block and the samples after it lie inside the plane,
// gathered with edges repeated beyond it.
void ChromaBlock(const Plane& reference, Plane& picture, int x0, int y0, int width, int height, int dx, int dy, int fx,
                 int fy) {
    const int a = (8 - fx) * (8 - fy);
    const int b = fx * (8 - fy);
    const int c = (8 - fx) * fy;
    const int d = fx * fy;
    const int bias = kChromaBias[fy >> 1][fx >> 1];
    const int sx = x0 + dx;
    const int sy = y0 + dy;
    std::uint8_t window[(8 + 1) * (8 + 1)];
    const std::uint8_t* origin;
    std::ptrdiff_t stride;
    if (sx >= 0 && sy >= 0 && sx + width + 1 <= reference.width && sy + height + 1 <= reference.height) {
        origin = reference.at(sx, sy);
        stride = reference.stride();
    } else {
        stride = width + 1;
        for (int y = 0; y <= height; ++y) {
            for (int x = 0; x <= width; ++x)
                window[y * stride + x] = static_cast<std::uint8_t>(Sample(reference, sx + x, sy + y));
        }
        origin = window;
    }
    // One direction only, or none, as the decoder's filter has it.
    const std::ptrdiff_t next = c != 0 ? stride : 1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = origin + y * stride;
        std::uint8_t* out = picture.at(x0, y0 + y);
        if (d != 0) {
            for (int x = 0; x < width; ++x) {
                const int sum = a * row[x] + b * row[x + 1] + c * row[x + stride] + d * row[x + stride + 1];
                out[x] = static_cast<std::uint8_t>((sum + bias) >> 6);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const int sum = a * row[x] + (b + c) * row[x + next];
                out[x] = static_cast<std::uint8_t>((sum + bias) >> 6);
            }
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
    // The samples the filters reach, two before to three after the block:
    // read in place inside the picture, gathered with edges repeated
    // beyond it.
    const bool inside =
        sx - 2 >= 0 && sy - 2 >= 0 && sx + width + 3 <= reference.width && sy + height + 3 <= reference.height;
    std::uint8_t window[(16 + 5) * (16 + 5)];
    const std::uint8_t* origin;  // the sample at (sx, sy)
    std::ptrdiff_t stride;
    if (inside) {
        origin = reference.at(sx, sy);
        stride = reference.stride();
    } else {
        stride = width + 5;
        for (int y = 0; y < height + 5; ++y) {
            for (int x = 0; x < width + 5; ++x)
                window[y * stride + x] = static_cast<std::uint8_t>(Sample(reference, sx - 2 + x, sy - 2 + y));
        }
        origin = window + 2 * stride + 2;
    }
    if (fx == 0 && fy == 0) {
        for (int y = 0; y < height; ++y)
            std::memcpy(prediction + y * width, origin + y * stride, static_cast<std::size_t>(width));
    } else if (fy == 0) {
        for (int y = 0; y < height; ++y)
            FilterSixTap(origin + y * stride, 1, prediction + y * width, width, kQuarterTaps[fx]);
    } else if (fx == 0) {
        for (int y = 0; y < height; ++y)
            FilterSixTap(origin + y * stride, stride, prediction + y * width, width, kQuarterTaps[fy]);
    } else {
        // Across first, two rows above to three below, then down.
        std::uint8_t across[(16 + 5) * 16];
        for (int r = 0; r < height + 5; ++r)
            FilterSixTap(origin + (r - 2) * stride, 1, across + r * width, width, kQuarterTaps[fx]);
        for (int y = 0; y < height; ++y)
            FilterSixTap(across + (y + 2) * width, width, prediction + y * width, width, kQuarterTaps[fy]);
    }
}

int QuarterSamplePlanes::MarginFor(int range) { return std::clamp(range + 1, 0, kMargin); }

void QuarterSamplePlanes::Build(const Plane& reference, int margin) {
    Prepare(reference, margin);
    for (int fx = 0; fx < kColumns; ++fx) BuildColumn(fx);
}

void QuarterSamplePlanes::Prepare(const Plane& reference, int margin) {
    width_ = reference.width;
    height_ = reference.height;
    margin_ = std::clamp(margin, 0, kMargin);
    // Two samples before, three after, for the filters; every plane shares
    // the stride, so that the padded reference serves as the plane of
    // whole samples.
    stride_ = width_ + 2 * margin_ + 5;
    const int padded_rows = height_ + 2 * margin_ + 5;
    padded_.resize(static_cast<std::size_t>(stride_) * padded_rows);
    for (int r = 0; r < padded_rows; ++r) {
        const std::uint8_t* row = reference.at(0, std::clamp(r - margin_ - 2, 0, height_ - 1));
        std::uint8_t* out = padded_.data() + static_cast<std::size_t>(r) * stride_;
        const int before = margin_ + 2;
        std::memset(out, row[0], before);
        std::memcpy(out + before, row, static_cast<std::size_t>(width_));
        std::memset(out + before + width_, row[width_ - 1], static_cast<std::size_t>(stride_ - before - width_));
    }
}

void QuarterSamplePlanes::BuildColumn(int fx) {
    const int rows = height_ + 2 * margin_;
    const int padded_rows = rows + 5;
    // Each row filtered across, with the rows the filter down needs: two
    // above the first and three below the last. The padded reference is
    // the column of no quarter across as it stands.
    const std::uint8_t* across = padded_.data() + 2;
    if (fx != 0) {
        std::vector<std::uint8_t>& filtered = across_[fx];
        filtered.resize(static_cast<std::size_t>(stride_) * padded_rows);
        for (int r = 0; r < padded_rows; ++r) {
            const std::size_t offset = static_cast<std::size_t>(r) * stride_;
            // The last five samples of a row are never read.
            FilterSixTap(padded_.data() + offset + 2, 1, filtered.data() + offset, stride_ - 5, kQuarterTaps[fx]);
        }
        across = filtered.data();
    }
    origins_[fx] = across + static_cast<std::size_t>(2) * stride_;
    // Then down, to the three quarters at once; at 3/4 across, to the two
    // a vector can take.
    const int quarters_down = fx == 3 ? 2 : 3;
    for (int fy = 1; fy <= quarters_down; ++fy) {
        planes_[fy * 4 + fx].resize(static_cast<std::size_t>(stride_) * rows);
        origins_[fy * 4 + fx] = planes_[fy * 4 + fx].data();
    }
    for (int r = 0; r < rows; ++r) {
        const std::size_t offset = static_cast<std::size_t>(r) * stride_;
        std::uint8_t* const out[3] = {planes_[4 + fx].data() + offset, planes_[8 + fx].data() + offset,
                                      quarters_down == 3 ? planes_[12 + fx].data() + offset : nullptr};
        FilterQuarters(across + offset + static_cast<std::size_t>(2) * stride_, stride_, out, stride_ - 5);
    }
}

bool QuarterSamplePlanes::Covers(int x0, int y0, int width, int height, MotionVector vector) const {
    const int x = x0 + (vector.x >> 2);
    const int y = y0 + (vector.y >> 2);
    return x >= -margin_ && y >= -margin_ && x + width <= width_ + margin_ && y + height <= height_ + margin_;
}

void PredictLuma16x16(const Plane& reference, int x0, int y0, MotionVector vector, std::uint8_t prediction[256]) {
    PredictLuma(reference, x0, y0, 16, 16, vector, prediction);
}

void PredictInterBlock(const MacroblockPicture& reference, MacroblockPicture& picture, int x0, int y0, int width,
                       int height, MotionVector vector) {
    std::uint8_t luma[256];
    PredictLuma(reference.planes[0], x0, y0, width, height, vector, luma);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.planes[0].at(x0, y0 + y);
        if (width == 16) {
            std::memcpy(row, luma + y * 16, 16);
        } else {
            std::memcpy(row, luma + y * width, static_cast<std::size_t>(width));
        }
    }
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
