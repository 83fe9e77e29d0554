/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "black_level.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "scene_change.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace encsession {

namespace {

constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kBlackAtMost = kBlackLuma + 4;
constexpr std::uint8_t kNeutralChroma = 128;
// Chroma samples a block handles, of two luma rows twice as wide.
constexpr int kBlockChroma = 16;

std::uint8_t CorrectedLuma(std::uint8_t luma) { return luma <= kBlackAtMost ? kBlackLuma : luma; }

// The rows of one row pair: two of luma, one of each chroma plane.
struct RowPair {
    const std::uint8_t* top;
    const std::uint8_t* bottom;
    const std::uint8_t* u;
    const std::uint8_t* v;
};

struct OutRowPair {
    std::uint8_t* top;
    std::uint8_t* bottom;
    std::uint8_t* u;
    std::uint8_t* v;
};

// `count` chroma samples from `from`, and the two luma pairs of each. All
// reads of a sample come before its writes, so that in and out may be the
// same rows.
void CorrectSpan(const RowPair& in, const OutRowPair& out, int from, int count) {
    for (int x = from; x < from + count; ++x) {
        const int left = 2 * x;
        const std::uint8_t brightest =
            std::max(std::max(in.top[left], in.top[left + 1]), std::max(in.bottom[left], in.bottom[left + 1]));
        const bool black = brightest <= kBlackAtMost;
        const std::uint8_t u = in.u[x];
        const std::uint8_t v = in.v[x];
        out.u[x] = black ? kNeutralChroma : u;
        out.v[x] = black ? kNeutralChroma : v;
    }
    for (int x = 2 * from; x < 2 * (from + count); ++x) {
        const std::uint8_t top = in.top[x];
        const std::uint8_t bottom = in.bottom[x];
        out.top[x] = CorrectedLuma(top);
        out.bottom[x] = CorrectedLuma(bottom);
    }
}

// As CorrectSpan over kBlockChroma samples, through local copies of the
// rows: with no aliasing and fixed counts the compiler vectorizes it.
void CorrectBlock(const RowPair& in, const OutRowPair& out, int from) {
    constexpr int kLuma = 2 * kBlockChroma;
    std::uint8_t top[kLuma];
    std::uint8_t bottom[kLuma];
    std::uint8_t u[kBlockChroma];
    std::uint8_t v[kBlockChroma];
    std::memcpy(top, in.top + 2 * from, kLuma);
    std::memcpy(bottom, in.bottom + 2 * from, kLuma);
    std::memcpy(u, in.u + from, kBlockChroma);
    std::memcpy(v, in.v + from, kBlockChroma);
    std::uint8_t rows[kLuma];
    for (int x = 0; x < kLuma; ++x) {
        rows[x] = std::max(top[x], bottom[x]);
    }
    for (int x = 0; x < kBlockChroma; ++x) {
        const bool black = std::max(rows[2 * x], rows[2 * x + 1]) <= kBlackAtMost;
        u[x] = black ? kNeutralChroma : u[x];
        v[x] = black ? kNeutralChroma : v[x];
    }
    for (int x = 0; x < kLuma; ++x) {
        top[x] = CorrectedLuma(top[x]);
        bottom[x] = CorrectedLuma(bottom[x]);
    }
    std::memcpy(out.top + 2 * from, top, kLuma);
    std::memcpy(out.bottom + 2 * from, bottom, kLuma);
    std::memcpy(out.u + from, u, kBlockChroma);
    std::memcpy(out.v + from, v, kBlockChroma);
}

void CopyRow(const std::uint8_t* from, std::uint8_t* to, int bytes) {
    if (from != to) std::memcpy(to, from, static_cast<std::size_t>(bytes));
}

}  // namespace

void CopyWithBlackLevel(std::uint8_t* const planes[], const int strides[], AVFrame* picture,
                        SceneChangeDetector* scenes) {
    const int width = picture->width;
    const int height = picture->height;
    // Chroma pairs with whole 2x2 blocks of luma; with an odd side the
    // last chroma column or row has half a block and is left as it is, as
    // is the last luma row.
    const int pairs_wide = width / 2;
    const int chroma_width = (width + 1) / 2;
    const int blocks_end = pairs_wide / kBlockChroma * kBlockChroma;
    for (int y = 0; y + 1 < height; y += 2) {
        const std::ptrdiff_t row = y;
        const RowPair in{planes[0] + row * strides[0], planes[0] + (row + 1) * strides[0],
                         planes[1] + row / 2 * strides[1], planes[2] + row / 2 * strides[2]};
        const OutRowPair out{
            picture->data[0] + row * picture->linesize[0], picture->data[0] + (row + 1) * picture->linesize[0],
            picture->data[1] + row / 2 * picture->linesize[1], picture->data[2] + row / 2 * picture->linesize[2]};
        for (int x = 0; x < blocks_end; x += kBlockChroma) {
            CorrectBlock(in, out, x);
        }
        CorrectSpan(in, out, blocks_end, pairs_wide - blocks_end);
        if (width % 2 != 0) {
            out.top[width - 1] = CorrectedLuma(in.top[width - 1]);
            out.bottom[width - 1] = CorrectedLuma(in.bottom[width - 1]);
            out.u[chroma_width - 1] = in.u[chroma_width - 1];
            out.v[chroma_width - 1] = in.v[chroma_width - 1];
        }
        // Grid rows fall on even rows, the top of a pair, while it is
        // still in the cache.
        if (scenes != nullptr && SceneChangeDetector::IsGridRow(y)) {
            scenes->SampleRow(out.top, width);
        }
    }
    if (height % 2 != 0) {
        const std::ptrdiff_t last = height - 1;
        CopyRow(planes[0] + last * strides[0], picture->data[0] + last * picture->linesize[0], width);
        for (int plane = 1; plane < 3; ++plane) {
            CopyRow(planes[plane] + last / 2 * strides[plane],
                    picture->data[plane] + last / 2 * picture->linesize[plane], chroma_width);
        }
        if (scenes != nullptr && SceneChangeDetector::IsGridRow(height - 1)) {
            scenes->SampleRow(picture->data[0] + last * picture->linesize[0], width);
        }
    }
}

}  // namespace encsession
