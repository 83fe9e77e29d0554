/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "intra_decision.h"

#include <climits>
#include <cstdlib>

#include "sample_kernels.h"

namespace rv40 {

// Measures how far a prediction lies from the source and picks intra modes by it. The choosers
// share one scheme: each mode is predicted straight into the picture's own block, measured there
// against the source, and kept if it is strictly nearer, so that the lower mode number wins a tie.
// The block is left holding the last mode tried, not the best one, so a caller has to predict the
// chosen mode again before coding its residual. The 4x4 choosers try only modes whose bit is set
// in `codable`.
int BlockSad(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int size) {
    return BlockSad(a, a_stride, b, b_stride, size, size);
}

int BlockSatd(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride,
              int size) {
    int satd = 0;
    for (int by = 0; by < size; by += 4) {
        for (int bx = 0; bx < size; bx += 4)
            satd += BlockHadamard4x4(a + by * a_stride + bx, a_stride, b + by * b_stride + bx, b_stride);
    }
    // Halved once over the whole sum: two 4x4 parts of 7 each give 7, where halving each first
    // would give 6.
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
    // Also the answer if `codable` has no bit set.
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

// `ranked` needs room for kIntra4x4Modes entries, as every codable mode is ranked, however few the
// caller goes on to use.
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
        // Larger costs move up one place to make room: with 30 and 50 held, a new 40 moves the 50
        // to index 2 and lands at index 1.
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
