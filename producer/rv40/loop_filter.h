/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The deblocking filter as the decoder applies it to each decoded picture:
 * row by row of macroblocks, each macroblock's edges between coded blocks
 * (and, in P pictures, between 8x8 blocks whose motion differs), strongest
 * around intra macroblocks, by a strength that follows the quantiser.
 */
#ifndef VANTROPEU_PRODUCER_RV40_LOOP_FILTER_H
#define VANTROPEU_PRODUCER_RV40_LOOP_FILTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rv40 {

// What the filter needs of a macroblock, as decoding it leaves it.
struct MacroblockFilterInfo {
    bool intra = false;
    // A 16x16 inter macroblock with a DC block, filtered like intra ones.
    bool separate_dc = false;
    // Coded luma blocks: bit (x + 4 y) for block (x, y).
    std::uint32_t coded_luma = 0;
    // Coded chroma blocks: bit (x + 2 y) for U, (4 + x + 2 y) for V.
    std::uint32_t coded_chroma = 0;
    // Luma blocks whose edges are filtered: the coded ones and those on
    // edges across which motion differs.
    std::uint32_t luma_to_filter = 0;
    int quantiser = 0;
};

struct PlaneView {
    std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
};

// Which planes a filtering covers: each plane is filtered on its own, so
// the luma and the two chroma planes may be filtered at once.
enum class FilteredPlanes { kAll, kLuma, kChroma };

// Filters a picture of `mb_width` x `mb_height` macroblocks; `width` and
// `height` are the picture's coded size, on which the filter's strength
// depends. `macroblocks` are in raster order.
void FilterPicture(const PlaneView planes[3], int mb_width, int mb_height, int width, int height,
                   std::vector<MacroblockFilterInfo> macroblocks, FilteredPlanes filtered = FilteredPlanes::kAll);

}  // namespace rv40

#endif
