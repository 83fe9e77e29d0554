/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "transform.h"

#include <algorithm>

namespace rv40 {

namespace {

constexpr int kBasis[4][4] = {{13, 13, 13, 13}, {17, 7, -7, -17}, {13, -13, -13, 13}, {7, -17, 17, -7}};

// The decoder's first pass: the transform of each column, into
// columns[4 * column + row].
void InverseColumns(const std::int16_t block[16], int columns[16]) {
    for (int i = 0; i < 4; ++i) {
        const int z0 = 13 * (block[i + 4 * 0] + block[i + 4 * 2]);
        const int z1 = 13 * (block[i + 4 * 0] - block[i + 4 * 2]);
        const int z2 = 7 * block[i + 4 * 1] - 17 * block[i + 4 * 3];
        const int z3 = 17 * block[i + 4 * 1] + 7 * block[i + 4 * 3];
        columns[4 * i + 0] = z0 + z3;
        columns[4 * i + 1] = z1 + z2;
        columns[4 * i + 2] = z1 - z2;
        columns[4 * i + 3] = z0 - z3;
    }
}

// The decoder's second pass for one row: the four outputs before scaling,
// with `rounding` added.
void InverseRow(const int columns[16], int row, int rounding, int out[4]) {
    const int z0 = 13 * (columns[4 * 0 + row] + columns[4 * 2 + row]) + rounding;
    const int z1 = 13 * (columns[4 * 0 + row] - columns[4 * 2 + row]) + rounding;
    const int z2 = 7 * columns[4 * 1 + row] - 17 * columns[4 * 3 + row];
    const int z3 = 17 * columns[4 * 1 + row] + 7 * columns[4 * 3 + row];
    out[0] = z0 + z3;
    out[1] = z1 + z2;
    out[2] = z1 - z2;
    out[3] = z0 - z3;
}

std::uint8_t ClipSample(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

void ForwardTransform(const int residual[16], int coefficients[16]) {
    int rows[16];  // basis times residuals
    for (int k = 0; k < 4; ++k) {
        for (int x = 0; x < 4; ++x) {
            int sum = 0;
            for (int y = 0; y < 4; ++y) sum += kBasis[k][y] * residual[y * 4 + x];
            rows[k * 4 + x] = sum;
        }
    }
    for (int k = 0; k < 4; ++k) {
        for (int m = 0; m < 4; ++m) {
            int sum = 0;
            for (int x = 0; x < 4; ++x) sum += rows[k * 4 + x] * kBasis[m][x];
            coefficients[k * 4 + m] = sum;
        }
    }
}

void InverseTransformAdd(const std::int16_t block[16], std::uint8_t* dst, std::ptrdiff_t stride) {
    int columns[16];
    InverseColumns(block, columns);
    for (int row = 0; row < 4; ++row, dst += stride) {
        int out[4];
        InverseRow(columns, row, 0x200, out);
        for (int x = 0; x < 4; ++x) dst[x] = ClipSample(dst[x] + (out[x] >> 10));
    }
}

void InverseTransformAddDc(int dc, std::uint8_t* dst, std::ptrdiff_t stride) {
    const int value = (13 * 13 * dc + 0x200) >> 10;
    for (int row = 0; row < 4; ++row, dst += stride) {
        for (int x = 0; x < 4; ++x) dst[x] = ClipSample(dst[x] + value);
    }
}

void InverseDcTransform(std::int16_t block[16]) {
    int columns[16];
    InverseColumns(block, columns);
    for (int row = 0; row < 4; ++row) {
        int out[4];
        InverseRow(columns, row, 0, out);
        for (int x = 0; x < 4; ++x) block[row * 4 + x] = static_cast<std::int16_t>((out[x] * 3) >> 11);
    }
}

void InverseDcTransformDc(std::int16_t block[16]) {
    const auto dc = static_cast<std::int16_t>((13 * 13 * 3 * block[0]) >> 11);
    std::fill(block, block + 16, dc);
}

}  // namespace rv40
