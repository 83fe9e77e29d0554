/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "transform.h"

#include <algorithm>

namespace rv40 {

namespace {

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

namespace {

// The basis times four values `step` apart, in butterflies: the even rows
// of the basis from the sums of mirrored pairs, the odd ones from their
// differences.
void ForwardFour(const int* in, int in_step, int* out, int out_step) {
    const int a = in[0] + in[3 * in_step];
    const int b = in[in_step] + in[2 * in_step];
    const int c = in[0] - in[3 * in_step];
    const int d = in[in_step] - in[2 * in_step];
    out[0] = 13 * (a + b);
    out[out_step] = 17 * c + 7 * d;
    out[2 * out_step] = 13 * (a - b);
    out[3 * out_step] = 7 * c - 17 * d;
}

}  // namespace

void ForwardTransform(const int residual[16], int coefficients[16]) {
    int rows[16];  // basis times residuals: rows[k * 4 + x]
    for (int x = 0; x < 4; ++x) ForwardFour(residual + x, 4, rows + x, 4);
    for (int k = 0; k < 4; ++k) ForwardFour(rows + k * 4, 1, coefficients + k * 4, 1);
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
