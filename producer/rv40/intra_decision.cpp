/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "intra_decision.h"

#include <climits>
#include <cstdlib>

namespace rv40 {

int BlockSad(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int size) {
    int sad = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) sad += std::abs(a[y * a_stride + x] - b[y * b_stride + x]);
    }
    return sad;
}

int BlockSatd(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride,
              int size) {
    int satd = 0;
    for (int by = 0; by < size; by += 4) {
        for (int bx = 0; bx < size; bx += 4) {
            int d[16];
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x)
                    d[y * 4 + x] = a[(by + y) * a_stride + bx + x] - b[(by + y) * b_stride + bx + x];
            }
            for (int y = 0; y < 4; ++y) {
                int* r = d + y * 4;
                const int s0 = r[0] + r[1], s1 = r[0] - r[1], s2 = r[2] + r[3], s3 = r[2] - r[3];
                r[0] = s0 + s2;
                r[1] = s1 + s3;
                r[2] = s0 - s2;
                r[3] = s1 - s3;
            }
            for (int x = 0; x < 4; ++x) {
                const int s0 = d[x] + d[4 + x], s1 = d[x] - d[4 + x], s2 = d[8 + x] + d[12 + x],
                          s3 = d[8 + x] - d[12 + x];
                satd += std::abs(s0 + s2) + std::abs(s1 + s3) + std::abs(s0 - s2) + std::abs(s1 - s3);
            }
        }
    }
    return satd / 2;
}

int Choose16x16Mode(const Plane& source, Plane& picture, int x, int y, bool up, bool left, int* sad) {
    int best_mode = kMode16x16Dc;
    int best_sad = INT_MAX;
    for (int mode = 0; mode < kIntra16x16Modes; ++mode) {
        Predict16x16(mode, up, left, picture.at(x, y), picture.stride());
        const int mode_sad = BlockSad(source.at(x, y), source.stride(), picture.at(x, y), picture.stride(), 16);
        if (mode_sad < best_sad) {
            best_sad = mode_sad;
            best_mode = mode;
        }
    }
    if (sad != nullptr) *sad = best_sad;
    return best_mode;
}

int Choose4x4Mode(const Plane& source, Plane& picture, int x, int y, const BlockNeighbours& neighbours,
                  std::uint32_t codable) {
    int best_mode = kMode4x4Dc;
    int best_satd = INT_MAX;
    for (int mode = 0; mode < kIntra4x4Modes; ++mode) {
        if (!(codable & (1u << mode))) continue;
        Predict4x4(mode, neighbours, picture.at(x, y), picture.stride());
        const int satd = BlockSatd(source.at(x, y), source.stride(), picture.at(x, y), picture.stride(), 4);
        if (satd < best_satd) {
            best_satd = satd;
            best_mode = mode;
        }
    }
    return best_mode;
}

int Rank4x4Modes(const Plane& source, Plane& picture, int x, int y, const BlockNeighbours& neighbours,
                 std::uint32_t codable, int ranked[]) {
    int satds[kIntra4x4Modes];
    int count = 0;
    for (int mode = 0; mode < kIntra4x4Modes; ++mode) {
        if (!(codable & (1u << mode))) continue;
        Predict4x4(mode, neighbours, picture.at(x, y), picture.stride());
        const int satd = BlockSatd(source.at(x, y), source.stride(), picture.at(x, y), picture.stride(), 4);
        // Insertion in order, the earlier mode first among equals as the
        // single choice above has it.
        int at = count++;
        for (; at > 0 && satds[at - 1] > satd; --at) {
            satds[at] = satds[at - 1];
            ranked[at] = ranked[at - 1];
        }
        satds[at] = satd;
        ranked[at] = mode;
    }
    return count;
}

}  // namespace rv40
