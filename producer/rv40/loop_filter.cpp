/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "loop_filter.h"

#include <algorithm>
#include <cstdlib>

namespace rv40 {

namespace {

// libavcodec/rv40data.h: rv40_alpha_tab, rv40_beta_tab, rv40_filter_clip_tbl.
constexpr std::uint8_t kAlpha[32] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 122, 96, 75, 59, 47, 37,
                                     29,  23,  18,  15,  13,  11,  10,  9,   8,   7,   6,   5,  4,  3,  2,  1};
// Indexed by the quantiser, 0 to 31. Below 8 beta is 0, no difference can pass the tests in
// Decide, and the edges stay unfiltered.
constexpr std::uint8_t kBeta[32] = {0, 0, 0, 0, 0, 0, 0,  0,  3,  3,  3,  4,  4,  4,  6,  6,
                                    6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 13, 14, 15, 16, 17};
// Surround takes row 1 for ordinary macroblocks and row 2, with the wider limits, for intra ones
// and those with a DC block.
constexpr std::uint8_t kClip[3][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 7, 8, 9},
};

// libavcodec/rv40dsp.c: rv40_dither_l, rv40_dither_r.
constexpr std::uint8_t kDitherBefore[16] = {0x40, 0x50, 0x20, 0x60, 0x30, 0x50, 0x40, 0x30,
                                            0x50, 0x40, 0x50, 0x30, 0x60, 0x20, 0x50, 0x40};
constexpr std::uint8_t kDitherAfter[16] = {0x40, 0x30, 0x60, 0x20, 0x50, 0x30, 0x30, 0x40,
                                           0x40, 0x40, 0x50, 0x30, 0x20, 0x60, 0x30, 0x40};

int Clip(int value, int low, int high) { return std::min(std::max(value, low), high); }
std::uint8_t ClipSample(int value) { return static_cast<std::uint8_t>(Clip(value, 0, 255)); }

// An edge of four lines across which samples are filtered: `p(k)` is the
// k-th sample before the edge (from 1), `q(k)` after it (from 0), of line i.
struct Edge {
    std::uint8_t* origin;
    std::ptrdiff_t across;  // from one sample to the next across the edge
    std::ptrdiff_t along;   // from one line to the next

    // Returns a reference, so the filters change the picture in place and later edges see the
    // result.
    std::uint8_t& at(int line, int offset) const { return origin[line * along + offset * across]; }
};

struct Strength {
    int alpha;
    int beta;
    int beta2;  // for the decision to filter strongly
};

// Which sides are smooth enough to filter their second samples, and
// whether the edge is filtered strongly (only edges that allow it).
struct EdgeDecision {
    bool filter_p1 = false;
    bool filter_q1 = false;
    bool strong = false;
};

// Judges the four lines together, by signed sums, so differences of opposite sign cancel out. The
// whole edge gets one decision, and the filters then make their own checks line by line.
EdgeDecision Decide(const Edge& e, const Strength& s, bool may_be_strong) {
    int sum_p1p0 = 0, sum_q1q0 = 0, sum_p1p2 = 0, sum_q1q2 = 0;
    for (int i = 0; i < 4; ++i) {
        sum_p1p0 += e.at(i, -2) - e.at(i, -1);
        sum_q1q0 += e.at(i, 1) - e.at(i, 0);
    }
    EdgeDecision d;
    // The limit is beta per line on average. With beta 3 the sum must stay below 12, so four
    // differences of 2 pass and four of 3 do not.
    d.filter_p1 = std::abs(sum_p1p0) < (s.beta << 2);
    d.filter_q1 = std::abs(sum_q1q0) < (s.beta << 2);
    // An edge that is smooth on neither side, or that may not be strong, needs no look at the
    // third samples.
    if ((!d.filter_p1 && !d.filter_q1) || !may_be_strong) return d;
    for (int i = 0; i < 4; ++i) {
        sum_p1p2 += e.at(i, -2) - e.at(i, -3);
        sum_q1q2 += e.at(i, 1) - e.at(i, 2);
    }
    // beta2 is compared with the sum over four lines as it stands, without the shift by 2, so this
    // test is stricter than the ones above.
    d.strong = d.filter_p1 && std::abs(sum_p1p2) < s.beta2 && d.filter_q1 && std::abs(sum_q1q2) < s.beta2;
    return d;
}

void FilterWeak(const Edge& e, bool filter_p1, bool filter_q1, int alpha, int beta, int lim_p0q0, int lim_q1,
                int lim_p1) {
    for (int i = 0; i < 4; ++i) {
        // The differences are taken before p0 and q0 are overwritten. The corrections of p1 and q1
        // below count on the old values and add the change through `diff`.
        const int diff_p1p0 = e.at(i, -2) - e.at(i, -1);
        const int diff_q1q0 = e.at(i, 1) - e.at(i, 0);
        const int diff_p1p2 = e.at(i, -2) - e.at(i, -3);
        const int diff_q1q2 = e.at(i, 1) - e.at(i, 2);
        int t = e.at(i, 0) - e.at(i, -1);
        if (t == 0) continue;
        // A large step is taken for picture content and left alone. The bound is 3, or 2 when both
        // sides are smooth. With alpha 37, steps up to 13 are filtered in the first case and up to
        // 10 in the second.
        if (((alpha * std::abs(t)) >> 7) > 3 - (filter_p1 && filter_q1)) continue;
        t <<= 2;
        if (filter_p1 && filter_q1) t += e.at(i, -2) - e.at(i, 1);
        // Moves p0 and q0 towards each other by the same amount. For p1, p0, q0, q1 = 98, 100,
        // 106, 108, t is 24 - 10 = 14 and diff is 18 >> 3 = 2, giving 102 and 104 if the limit
        // allows it.
        const int diff = Clip((t + 4) >> 3, -lim_p0q0, lim_p0q0);
        e.at(i, -1) = ClipSample(e.at(i, -1) + diff);
        e.at(i, 0) = ClipSample(e.at(i, 0) - diff);
        if (filter_p1 && std::abs(diff_p1p2) <= beta) {
            // Pulls p1 towards the middle of p2 and the new p0, within its own limit. On the other
            // side `diff` has the opposite sign, because q0 moved down by it.
            t = (diff_p1p0 + diff_p1p2 - diff) >> 1;
            e.at(i, -2) = ClipSample(e.at(i, -2) - Clip(t, -lim_p1, lim_p1));
        }
        if (filter_q1 && std::abs(diff_q1q2) <= beta) {
            t = (diff_q1q0 + diff_q1q2 + diff) >> 1;
            e.at(i, 1) = ClipSample(e.at(i, 1) - Clip(t, -lim_q1, lim_q1));
        }
    }
}

void FilterStrong(const Edge& e, int alpha, int lims, int dither, bool chroma) {
    for (int i = 0; i < 4; ++i) {
        const int t = e.at(i, 0) - e.at(i, -1);
        if (t == 0) continue;
        // 0 means filter freely, 1 means keep each result within `lims` of the old sample, and
        // more means leave the line alone. With alpha 37 these are steps up to 3, 4 to 6, and 7 or
        // more.
        const int sflag = (alpha * std::abs(t)) >> 7;
        if (sflag > 1) continue;
        // All eight samples are read before any is written, since the formulas below mix old and
        // new values.
        const int p3 = e.at(i, -4), p2 = e.at(i, -3), p1 = e.at(i, -2), p0 = e.at(i, -1);
        const int q0 = e.at(i, 0), q1 = e.at(i, 1), q2 = e.at(i, 2), q3 = e.at(i, 3);
        const int before = kDitherBefore[dither + i];
        const int after = kDitherAfter[dither + i];
        // The weights add up to 128, to match the shift, and the dither takes the place of a fixed
        // rounding term of 64. As it is at most 0x60, the result cannot exceed 255 and the casts
        // below lose nothing.
        int new_p0 = (25 * p2 + 26 * p1 + 26 * p0 + 26 * q0 + 25 * q1 + before) >> 7;
        int new_q0 = (25 * p1 + 26 * p0 + 26 * q0 + 26 * q1 + 25 * q2 + after) >> 7;
        if (sflag) {
            new_p0 = Clip(new_p0, p0 - lims, p0 + lims);
            new_q0 = Clip(new_q0, q0 - lims, q0 + lims);
        }
        // Uses the new p0, already limited, but the old q0; the other side mirrors this. The first
        // pair must therefore be finished before this one.
        int new_p1 = (25 * p3 + 26 * p2 + 26 * p1 + 26 * new_p0 + 25 * q0 + before) >> 7;
        int new_q1 = (25 * p0 + 26 * new_q0 + 26 * q1 + 26 * q2 + 25 * q3 + after) >> 7;
        if (sflag) {
            new_p1 = Clip(new_p1, p1 - lims, p1 + lims);
            new_q1 = Clip(new_q1, q1 - lims, q1 + lims);
        }
        e.at(i, -2) = static_cast<std::uint8_t>(new_p1);
        e.at(i, -1) = static_cast<std::uint8_t>(new_p0);
        e.at(i, 0) = static_cast<std::uint8_t>(new_q0);
        e.at(i, 1) = static_cast<std::uint8_t>(new_q1);
        // In chroma the filter stops at the second sample on each side. In luma the third is
        // smoothed too, from the new first and second samples and without the limit.
        if (!chroma) {
            e.at(i, -3) = static_cast<std::uint8_t>((25 * new_p0 + 26 * new_p1 + 51 * p2 + 26 * p3 + 64) >> 7);
            e.at(i, 2) = static_cast<std::uint8_t>((25 * new_q0 + 26 * new_q1 + 51 * q2 + 26 * q3 + 64) >> 7);
        }
    }
}

// Filters one edge: `lim_q1` and `lim_p1` are the clips of the blocks after
// and before it; `may_be_strong` for macroblock edges next to intra ones.
void FilterEdge(const Edge& e, const Strength& s, int dither, int lim_q1, int lim_p1, bool chroma, bool may_be_strong) {
    const EdgeDecision d = Decide(e, s, may_be_strong);
    // The two flags count as 0 or 1. With both sides smooth and clips of 2 and 3, this is 1 + 1 +
    // 2 + 1 = 5.
    const int lims = d.filter_p1 + d.filter_q1 + ((lim_q1 + lim_p1) >> 1) + 1;
    if (d.strong) {
        FilterStrong(e, s.alpha, lims, dither, chroma);
    } else if (d.filter_p1 && d.filter_q1) {
        FilterWeak(e, true, true, s.alpha, s.beta, lims, lim_q1, lim_p1);
    } else if (d.filter_p1 || d.filter_q1) {
        // With one smooth side every limit is halved, and FilterWeak leaves the second sample of
        // the other side alone. An edge with no smooth side is not touched at all.
        FilterWeak(e, d.filter_p1, d.filter_q1, s.alpha, s.beta, lims >> 1, lim_q1 >> 1, lim_p1 >> 1);
    }
}

// A horizontal edge (filtered across rows) and a vertical one.
Edge HorizontalEdge(std::uint8_t* origin, std::ptrdiff_t stride) { return Edge{origin, stride, 1}; }
Edge VerticalEdge(std::uint8_t* origin, std::ptrdiff_t stride) { return Edge{origin, 1, stride}; }

// The values index the arrays in Surroundings and must match the order of `available` and `offset`
// in Surround.
enum Neighbour { kCurrent = 0, kTop = 1, kLeft = 2, kBottom = 3 };

// Luma masks hold bit x + 4 * y for block (x, y), chroma masks bit x + 2 * y.
constexpr std::uint32_t kLumaTopRow = 0x000F;
constexpr std::uint32_t kLumaLastRow = 0xF000;
constexpr std::uint32_t kLumaLeftColumn = 0x1111;
constexpr std::uint32_t kLumaRightColumn = 0x8888;
constexpr std::uint32_t kChromaTopRow = 0x3;
constexpr std::uint32_t kChromaLastRow = 0xC;
constexpr std::uint32_t kChromaLeftColumn = 0x5;
constexpr std::uint32_t kChromaRightColumn = 0xA;

// A macroblock and its neighbours as the filter sees them.
struct Surroundings {
    std::uint32_t to_filter[4];
    std::uint32_t luma[4];
    std::uint32_t chroma[4][2];
    bool strong[4];
    int clip[4];
};

Surroundings Surround(const std::vector<MacroblockFilterInfo>& mbs, int mb_x, int row, int mb_width, int mb_height,
                      int quantiser) {
    const int position = row * mb_width + mb_x;
    const bool available[4] = {true, row > 0, mb_x > 0, row < mb_height - 1};
    const int offset[4] = {0, -mb_width, -1, mb_width};
    Surroundings s{};
    for (int n = 0; n < 4; ++n) {
        // A missing neighbour counts as coding nothing, of the current
        // macroblock's kind.
        const MacroblockFilterInfo& mb = mbs[available[n] ? position + offset[n] : position];
        if (available[n]) {
            // The row below has not been through the marking in FilterRow yet, so its bits are
            // those the caller gave. The rows above and the current one are already marked.
            s.to_filter[n] = mb.luma_to_filter;
            s.luma[n] = mb.coded_luma;
            s.chroma[n][0] = mb.coded_chroma & 0xF;
            s.chroma[n][1] = mb.coded_chroma >> 4;
        }
        s.strong[n] = mb.intra || mb.separate_dc;
        // The neighbours' clips also follow the current macroblock's quantiser, which must lie in
        // 0..31 to stay within the table.
        s.clip[n] = kClip[s.strong[n] + 1][quantiser];
    }
    return s;
}

void FilterLuma(const PlaneView& plane, int mb_x, int row, int mb_height, const Surroundings& s, const Strength& st) {
    // Bits 0 to 15 are this macroblock's blocks; from bit 16 on come those of the macroblock
    // below, so that its top edge can be treated as one more row.
    const std::uint32_t to_filter = s.to_filter[kCurrent] | (s.to_filter[kBottom] << 16);
    // The blocks whose top edge (bit of the block below) or left edge is filtered.
    std::uint32_t horizontal =
        to_filter | ((s.luma[kCurrent] << 4) & ~kLumaTopRow) | ((s.luma[kTop] & kLumaLastRow) >> 12);
    // An edge counts when the block on either side calls for it. Coded block 5 marks its own left
    // edge and, shifted by one, that of block 6. The mask stops block 3 from spilling into block
    // 4, which starts the next row.
    std::uint32_t vertical =
        to_filter | ((s.luma[kCurrent] << 1) & ~kLumaLeftColumn) | ((s.luma[kLeft] & kLumaRightColumn) >> 3);
    const bool strong_left = s.strong[kCurrent] || s.strong[kLeft];
    const bool strong_top = s.strong[kCurrent] || s.strong[kTop];
    if (mb_x == 0) vertical &= ~kLumaLeftColumn;
    if (row == 0) horizontal &= ~kLumaTopRow;
    // The edge shared with the macroblock below is filtered from here only if neither side is
    // strong. Otherwise it is left for the row below, which filters it as its own top edge, so it
    // is not done twice.
    if (row == mb_height - 1 || s.strong[kCurrent] || s.strong[kBottom]) horizontal &= ~(kLumaTopRow << 16);
    for (int j = 0; j < 16; j += 4) {
        std::uint8_t* y = plane.data + static_cast<std::ptrdiff_t>(row * 16 + j) * plane.stride + mb_x * 16;
        for (int i = 0; i < 4; ++i, y += 4) {
            const int ij = i + j;
            const int clip_cur = (to_filter & (1u << ij)) ? s.clip[kCurrent] : 0;
            // Only edges that may be strong use this. Those lie in the top row or the left column,
            // where it is a multiple of 4 up to 12, so adding the line number stays within the 16
            // dither entries.
            const int dither = j ? ij : i * 4;
            // The order of the four steps matters, because each filters samples the previous ones
            // may have changed: the bottom edge, the left edge, then the strong top edge and the
            // strong left edge.
            if (horizontal & (0x10u << ij)) {
                const int clip_below = (to_filter & (0x10u << ij)) ? s.clip[kCurrent] : 0;
                FilterEdge(HorizontalEdge(y + 4 * plane.stride, plane.stride), st, dither, clip_below, clip_cur, false,
                           false);
            }
            if ((vertical & (1u << ij)) && (i || !strong_left)) {
                // Inside the macroblock the block before the edge is ij - 1. At the border it is
                // the left macroblock's last block in the same row, bit 3 + j.
                const int clip_left = i ? ((to_filter & (1u << (ij - 1))) ? s.clip[kCurrent] : 0)
                                        : ((s.to_filter[kLeft] & (0x8u << j)) ? s.clip[kLeft] : 0);
                FilterEdge(VerticalEdge(y, plane.stride), st, dither, clip_cur, clip_left, false, false);
            }
            // Reached only when this or the upper macroblock is strong; otherwise the edge was
            // already handled from above.
            if (!j && (horizontal & (1u << i)) && strong_top) {
                const int clip_top = (s.to_filter[kTop] & (0x1000u << i)) ? s.clip[kTop] : 0;
                FilterEdge(HorizontalEdge(y, plane.stride), st, dither, clip_cur, clip_top, false, true);
            }
            if ((vertical & (1u << ij)) && !i && strong_left) {
                const int clip_left = (s.to_filter[kLeft] & (0x8u << j)) ? s.clip[kLeft] : 0;
                FilterEdge(VerticalEdge(y, plane.stride), st, dither, clip_cur, clip_left, false, true);
            }
        }
    }
}

void FilterChroma(const PlaneView& plane, int component, int mb_x, int row, int mb_height, const Surroundings& s,
                  const Strength& st) {
    const int k = component;
    // Chroma goes by coded blocks alone, as motion differences are recorded only for luma. Bits 4
    // to 7 hold the blocks of the macroblock below.
    const std::uint32_t to_filter = (s.chroma[kBottom][k] << 4) | s.chroma[kCurrent][k];
    std::uint32_t vertical = to_filter | ((s.chroma[kCurrent][k] << 1) & ~kChromaLeftColumn) |
                             ((s.chroma[kLeft][k] & kChromaRightColumn) >> 1);
    std::uint32_t horizontal = to_filter | ((s.chroma[kTop][k] & kChromaLastRow) >> 2) | (s.chroma[kCurrent][k] << 2);
    const bool strong_left = s.strong[kCurrent] || s.strong[kLeft];
    const bool strong_top = s.strong[kCurrent] || s.strong[kTop];
    if (mb_x == 0) vertical &= ~kChromaLeftColumn;
    if (row == 0) horizontal &= ~kChromaTopRow;
    if (row == mb_height - 1 || s.strong[kCurrent] || s.strong[kBottom]) horizontal &= ~(kChromaTopRow << 4);
    for (int j = 0; j < 2; ++j) {
        std::uint8_t* c = plane.data + static_cast<std::ptrdiff_t>(row * 8 + j * 4) * plane.stride + mb_x * 8;
        for (int i = 0; i < 2; ++i, c += 4) {
            const int ij = i + j * 2;
            const int clip_cur = (to_filter & (1u << ij)) ? s.clip[kCurrent] : 0;
            if (horizontal & (1u << (ij + 2))) {
                const int clip_below = (to_filter & (1u << (ij + 2))) ? s.clip[kCurrent] : 0;
                // The dither offset is 0 or 8, by the block's position along the edge, so the
                // strong filter reads entries up to 11.
                FilterEdge(HorizontalEdge(c + 4 * plane.stride, plane.stride), st, i * 8, clip_below, clip_cur, true,
                           false);
            }
            if ((vertical & (1u << ij)) && (i || !strong_left)) {
                const int clip_left = i ? ((to_filter & (1u << (ij - 1))) ? s.clip[kCurrent] : 0)
                                        : ((s.chroma[kLeft][k] & (1u << (2 * j + 1))) ? s.clip[kLeft] : 0);
                FilterEdge(VerticalEdge(c, plane.stride), st, j * 8, clip_cur, clip_left, true, false);
            }
            if (!j && (horizontal & (1u << ij)) && strong_top) {
                const int clip_top = (s.chroma[kTop][k] & (1u << (ij + 2))) ? s.clip[kTop] : 0;
                FilterEdge(HorizontalEdge(c, plane.stride), st, i * 8, clip_cur, clip_top, true, true);
            }
            if ((vertical & (1u << ij)) && !i && strong_left) {
                const int clip_left = (s.chroma[kLeft][k] & (1u << (2 * j + 1))) ? s.clip[kLeft] : 0;
                FilterEdge(VerticalEdge(c, plane.stride), st, j * 8, clip_cur, clip_left, true, true);
            }
        }
    }
}

void FilterRow(const PlaneView planes[3], std::vector<MacroblockFilterInfo>& mbs, int row, int mb_width, int mb_height,
               bool small_picture, FilteredPlanes filtered) {
    // Intra macroblocks (and those with a DC block) have every edge
    // filtered, as though every block were coded; the decoder marks them so
    // as it filters their row.
    for (int mb_x = 0; mb_x < mb_width; ++mb_x) {
        MacroblockFilterInfo& mb = mbs[row * mb_width + mb_x];
        // Both kinds get every luma edge filtered, but chroma is widened for intra macroblocks
        // alone.
        if (mb.intra || mb.separate_dc) mb.coded_luma = mb.luma_to_filter = 0xFFFF;
        if (mb.intra) mb.coded_chroma = 0xFF;
    }
    for (int mb_x = 0; mb_x < mb_width; ++mb_x) {
        const int quantiser = mbs[row * mb_width + mb_x].quantiser;
        const int beta = kBeta[quantiser];
        // Small pictures raise the luma limit for strong filtering from 3 to 4 times beta, for
        // example from 30 to 40 at beta 10. Chroma stays at 3 times.
        const Strength luma{kAlpha[quantiser], beta, beta * 3 + (small_picture ? beta : 0)};
        const Strength chroma{kAlpha[quantiser], beta, beta * 3};
        const Surroundings s = Surround(mbs, mb_x, row, mb_width, mb_height, quantiser);
        if (filtered != FilteredPlanes::kChroma) FilterLuma(planes[0], mb_x, row, mb_height, s, luma);
        if (filtered == FilteredPlanes::kLuma) continue;
        for (int k = 0; k < 2; ++k) FilterChroma(planes[1 + k], k, mb_x, row, mb_height, s, chroma);
    }
}

}  // namespace

// Takes the macroblocks by value because FilterRow rewrites their flags. Each call marks its own
// copy, so separate luma and chroma calls do not disturb one another.
void FilterPicture(const PlaneView planes[3], int mb_width, int mb_height, int width, int height,
                   std::vector<MacroblockFilterInfo> macroblocks, FilteredPlanes filtered) {
    const bool small_picture = width * height <= 176 * 144;
    // The rows must go from top to bottom: each one relies on the flags widened and the samples
    // filtered by the row above.
    for (int row = 0; row < mb_height; ++row)
        FilterRow(planes, macroblocks, row, mb_width, mb_height, small_picture, filtered);
}

}  // namespace rv40
