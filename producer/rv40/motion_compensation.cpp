#include "motion_compensation.h"

#include <algorithm>

namespace rv40 {

namespace {

// libavcodec/rv40dsp.c: rv40_bias, by eighth row and column over 2.
constexpr int kChromaBias[4][4] = {{0, 16, 32, 16}, {32, 28, 32, 28}, {0, 32, 16, 32}, {32, 28, 32, 28}};

int Sample(const Plane& plane, int x, int y) {
    return plane.at(std::clamp(x, 0, plane.width - 1), std::clamp(y, 0, plane.height - 1))[0];
}

void CopyBlock(const Plane& reference, Plane& picture, int x0, int y0, int dx, int dy, int size) {
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            picture.at(x0 + x, y0 + y)[0] = static_cast<std::uint8_t>(Sample(reference, x0 + x + dx, y0 + y + dy));
        }
    }
}

// The decoder's bilinear chroma filter at eighth position (fx, fy).
void ChromaBlock(const Plane& reference, Plane& picture, int x0, int y0, int dx, int dy, int fx, int fy) {
    const int a = (8 - fx) * (8 - fy);
    const int b = fx * (8 - fy);
    const int c = (8 - fx) * fy;
    const int d = fx * fy;
    const int bias = kChromaBias[fy >> 1][fx >> 1];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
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

void PredictInter16x16(const MacroblockPicture& reference, MacroblockPicture& picture, int mb_x, int mb_y,
                       MotionVector vector) {
    CopyBlock(reference.planes[0], picture.planes[0], mb_x * 16, mb_y * 16, vector.x >> 2, vector.y >> 2, 16);
    // Chroma moves half as far, in eighths: the decoder halves the vector
    // toward zero and takes its eighths in steps of two.
    const int cx = vector.x / 2;
    const int cy = vector.y / 2;
    int fx = (cx & 3) << 1;
    int fy = (cy & 3) << 1;
    if (fx == 6 && fy == 6) fx = fy = 4;
    for (int p = 1; p < 3; ++p) {
        ChromaBlock(reference.planes[p], picture.planes[p], mb_x * 8, mb_y * 8, cx >> 2, cy >> 2, fx, fy);
    }
}

}  // namespace rv40
