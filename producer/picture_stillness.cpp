/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "picture_stillness.h"

#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
}

namespace encsession {

namespace {

constexpr int kGridStep = 4;
// A sample that moves by no more than this is kept (a coarse quantiser's
// error on it does not show).
constexpr int kStillDifference = 2;

}  // namespace

double StillShare(const AVFrame* picture, const AVFrame* next) {
    if (picture->width != next->width || picture->height != next->height || picture->width <= 0 ||
        picture->height <= 0) {
        return 0.0;
    }
    long long kept = 0;
    long long samples = 0;
    for (int y = kGridStep / 2; y < picture->height; y += kGridStep) {
        const unsigned char* a = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        const unsigned char* b = next->data[0] + static_cast<std::ptrdiff_t>(y) * next->linesize[0];
        for (int x = kGridStep / 2; x < picture->width; x += kGridStep) {
            kept += std::abs(a[x] - b[x]) <= kStillDifference ? 1 : 0;
            ++samples;
        }
    }
    return samples > 0 ? static_cast<double>(kept) / static_cast<double>(samples) : 0.0;
}

}  // namespace encsession
