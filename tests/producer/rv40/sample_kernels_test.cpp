/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The sample loops of whichever implementation the build takes against
 * their definitions worked out plainly: random blocks, and the extremes
 * where 16-bit arithmetic would overflow first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "sample_kernels.h"

namespace {

constexpr int kStride = 24;

// The 4x4 Hadamard transform of the differences as a product of matrices:
// H D H^T, and the sum of its magnitudes.
int HadamardByMatrices(const std::uint8_t* a, const std::uint8_t* b) {
    constexpr int kH[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    int d[4][4];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) d[y][x] = a[y * kStride + x] - b[y * kStride + x];
    }
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            int c = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) c += kH[i][y] * d[y][x] * kH[j][x];
            }
            sum += std::abs(c);
        }
    }
    return sum;
}

TEST(SampleKernels, HadamardOf4x4DifferencesIsTheMatrixProducts) {
    std::uint8_t a[kStride * 4];
    std::uint8_t b[kStride * 4];
    std::uint32_t state = 987654321;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (int trial = 0; trial < 20000; ++trial) {
        for (int i = 0; i < kStride * 4; ++i) {
            switch (trial % 4) {
                case 0:  // anything
                    a[i] = next();
                    b[i] = next();
                    break;
                case 1:  // the largest differences, of either sign
                    a[i] = (next() & 1) ? 255 : 0;
                    b[i] = static_cast<std::uint8_t>(255 - a[i]);
                    break;
                case 2:  // one sign throughout, at its extreme
                    a[i] = 255;
                    b[i] = next() & 3;
                    break;
                default:  // small differences
                    a[i] = next();
                    b[i] = static_cast<std::uint8_t>(std::min(255, a[i] + (next() & 7)));
                    break;
            }
        }
        const int offset = trial % 8;  // blocks not aligned in memory
        ASSERT_EQ(rv40::BlockHadamard4x4(a + offset, kStride, b + offset, kStride),
                  HadamardByMatrices(a + offset, b + offset))
            << "trial " << trial;
    }
}

}  // namespace
