/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "intra_prediction.h"

#include <algorithm>

namespace rv40 {

namespace {

// The predictors, the coded modes' and those that stand in for them.
enum class Predictor {
    kVertical,
    kHorizontal,
    kDc,
    kLeftDc,
    kTopDc,
    kDc128,
    kDiagonalDownLeft,
    // The NoDown variants use l[3] in place of the samples below left; Adjust4x4 picks them when
    // those samples are not available.
    kDiagonalDownLeftNoDown,
    kDiagonalDownRight,
    kVerticalRight,
    kVerticalLeft,
    kVerticalLeftNoDown,
    kHorizontalUp,
    kHorizontalUpNoDown,
    kHorizontalDown,
    kPlane,
};

// Indexed by the coded mode, so the order must follow Intra4x4Mode and not the order of Predictor.
constexpr Predictor kPredictorOf4x4Mode[kIntra4x4Modes] = {
    Predictor::kDc,
    Predictor::kVertical,
    Predictor::kHorizontal,
    Predictor::kDiagonalDownRight,
    Predictor::kDiagonalDownLeft,
    Predictor::kVerticalRight,
    Predictor::kVerticalLeft,
    Predictor::kHorizontalUp,
    Predictor::kHorizontalDown,
};

constexpr Predictor kPredictorOf16x16Mode[kIntra16x16Modes] = {Predictor::kDc, Predictor::kVertical,
                                                               Predictor::kHorizontal, Predictor::kPlane};

// The samples around a 4x4 block: t[0..7] above and above right, l[0..7]
// to the left and below left, and the one above left.
struct Edges {
    int t[8];
    int l[8];
    int top_left;
};

// Reads just the sides asked for, because the samples on a side that is not asked for may not
// exist. The samples above right come through their own pointer, so that the caller can pass a
// substitute for them. Entries that are not read stay zero.
Edges ReadEdges(const std::uint8_t* dst, std::ptrdiff_t stride, const std::uint8_t* top_right, bool read_up,
                bool read_left, bool read_down) {
    Edges e{};
    if (read_up) {
        for (int i = 0; i < 4; ++i) e.t[i] = dst[i - stride];
        for (int i = 0; i < 4; ++i) e.t[4 + i] = top_right[i];
    }
    if (read_left) {
        for (int i = 0; i < 4; ++i) e.l[i] = dst[i * stride - 1];
    }
    if (read_down) {
        for (int i = 4; i < 8; ++i) e.l[i] = dst[i * stride - 1];
    }
    // The corner belongs to both sides. The three predictors that use it, down right, vertical
    // right and horizontal down, ask for both.
    if (read_up && read_left) e.top_left = dst[-stride - 1];
    return e;
}

void Fill(std::uint8_t* dst, std::ptrdiff_t stride, int size, int value) {
    for (int y = 0; y < size; ++y)
        std::fill(dst + y * stride, dst + y * stride + size, static_cast<std::uint8_t>(value));
}

void Store4x4(std::uint8_t* dst, std::ptrdiff_t stride, const int v[4][4]) {
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) dst[y * stride + x] = static_cast<std::uint8_t>(v[y][x]);
    }
}

// Blends a 1-2-1 filter along the row above with the same filter down the left column. Without
// `down`, l[3] stands in for l[4..7].
void DiagonalDownLeft(std::uint8_t* dst, std::ptrdiff_t stride, const Edges& e, bool down) {
    const int* t = e.t;
    int l[8];
    for (int i = 0; i < 8; ++i) l[i] = (down || i < 4) ? e.l[i] : e.l[3];
    // One value along each diagonal x + y = k.
    int diagonal[7];
    for (int k = 0; k < 6; ++k) {
        // The weights add up to 8 and the two 2s give half of that for rounding. With every sample
        // at 100 this is (402 + 402) >> 3 = 100.
        diagonal[k] = (t[k] + t[k + 2] + 2 * t[k + 1] + 2 + l[k] + l[k + 2] + 2 * l[k + 1] + 2) >> 3;
    }
    // The last diagonal would need t[8] and l[8], which the edges do not hold, so it averages the
    // last two samples of each side.
    diagonal[6] = (t[6] + t[7] + 1 + l[6] + l[7] + 1) >> 2;
    int v[4][4];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) v[y][x] = diagonal[x + y];
    }
    Store4x4(dst, stride, v);
}

void DiagonalDownRight(std::uint8_t* dst, std::ptrdiff_t stride, const Edges& e) {
    // The edge from the bottom left sample up to the top right one.
    const int edge[9] = {e.l[3], e.l[2], e.l[1], e.l[0], e.top_left, e.t[0], e.t[1], e.t[2], e.t[3]};
    // One value along each diagonal x - y = k - 3.
    int diagonal[7];
    // A 1-2-1 filter slides along the joined edge. Entry 3 is centred on the corner, (l[0] + 2 *
    // top_left + t[0] + 2) >> 2, and fills the main diagonal.
    for (int k = 0; k < 7; ++k) diagonal[k] = (edge[k] + 2 * edge[k + 1] + edge[k + 2] + 2) >> 2;
    int v[4][4];
    for (int y = 0; y < 4; ++y) {
        // The index runs from 0 at the bottom left sample (x = 0, y = 3) to 6 at the top right
        // one.
        for (int x = 0; x < 4; ++x) v[y][x] = diagonal[3 + x - y];
    }
    Store4x4(dst, stride, v);
}

void VerticalRight(std::uint8_t* dst, std::ptrdiff_t stride, const Edges& e) {
    const int lt = e.top_left;
    const int* t = e.t;
    const int* l = e.l;
    // Rows 2 and 3 are rows 0 and 1 moved right by one sample, with a new first sample taken from
    // the left column. A change to one of the upper rows has to be repeated below.
    const int v[4][4] = {
        {(lt + t[0] + 1) >> 1, (t[0] + t[1] + 1) >> 1, (t[1] + t[2] + 1) >> 1, (t[2] + t[3] + 1) >> 1},
        {(l[0] + 2 * lt + t[0] + 2) >> 2, (lt + 2 * t[0] + t[1] + 2) >> 2, (t[0] + 2 * t[1] + t[2] + 2) >> 2,
         (t[1] + 2 * t[2] + t[3] + 2) >> 2},
        {(lt + 2 * l[0] + l[1] + 2) >> 2, (lt + t[0] + 1) >> 1, (t[0] + t[1] + 1) >> 1, (t[1] + t[2] + 1) >> 1},
        {(l[0] + 2 * l[1] + l[2] + 2) >> 2, (l[0] + 2 * lt + t[0] + 2) >> 2, (lt + 2 * t[0] + t[1] + 2) >> 2,
         (t[0] + 2 * t[1] + t[2] + 2) >> 2},
    };
    Store4x4(dst, stride, v);
}

void HorizontalDown(std::uint8_t* dst, std::ptrdiff_t stride, const Edges& e) {
    const int lt = e.top_left;
    const int* t = e.t;
    const int* l = e.l;
    // Each row is the one above moved right by two samples, with two new samples at its start from
    // further down the left column.
    const int v[4][4] = {
        {(lt + l[0] + 1) >> 1, (l[0] + 2 * lt + t[0] + 2) >> 2, (lt + 2 * t[0] + t[1] + 2) >> 2,
         (t[0] + 2 * t[1] + t[2] + 2) >> 2},
        {(l[0] + l[1] + 1) >> 1, (lt + 2 * l[0] + l[1] + 2) >> 2, (lt + l[0] + 1) >> 1,
         (l[0] + 2 * lt + t[0] + 2) >> 2},
        {(l[1] + l[2] + 1) >> 1, (l[0] + 2 * l[1] + l[2] + 2) >> 2, (l[0] + l[1] + 1) >> 1,
         (lt + 2 * l[0] + l[1] + 2) >> 2},
        {(l[2] + l[3] + 1) >> 1, (l[1] + 2 * l[2] + l[3] + 2) >> 2, (l[1] + l[2] + 1) >> 1,
         (l[0] + 2 * l[1] + l[2] + 2) >> 2},
    };
    Store4x4(dst, stride, v);
}

// Without the samples below left, the decoder takes the last left sample
// for the first of them.
void VerticalLeft(std::uint8_t* dst, std::ptrdiff_t stride, const Edges& e, bool down) {
    const int* t = e.t;
    const int* l = e.l;
    // This is the one sample below left that the predictor uses.
    const int l4 = down ? l[4] : l[3];
    // Rows 2 and 3 are rows 0 and 1 moved left by one sample, with a new last sample. Just the
    // first samples of rows 0 and 1 mix in the left column, with weights that add up to 8.
    const int v[4][4] = {
        {(2 * t[0] + 2 * t[1] + l[1] + 2 * l[2] + l[3] + 4) >> 3, (t[1] + t[2] + 1) >> 1, (t[2] + t[3] + 1) >> 1,
         (t[3] + t[4] + 1) >> 1},
        {(t[0] + 2 * t[1] + t[2] + l[2] + 2 * l[3] + l4 + 4) >> 3, (t[1] + 2 * t[2] + t[3] + 2) >> 2,
         (t[2] + 2 * t[3] + t[4] + 2) >> 2, (t[3] + 2 * t[4] + t[5] + 2) >> 2},
        {(t[1] + t[2] + 1) >> 1, (t[2] + t[3] + 1) >> 1, (t[3] + t[4] + 1) >> 1, (t[4] + t[5] + 1) >> 1},
        {(t[1] + 2 * t[2] + t[3] + 2) >> 2, (t[2] + 2 * t[3] + t[4] + 2) >> 2, (t[3] + 2 * t[4] + t[5] + 2) >> 2,
         (t[4] + 2 * t[5] + t[6] + 2) >> 2},
    };
    Store4x4(dst, stride, v);
}

void HorizontalUp(std::uint8_t* dst, std::ptrdiff_t stride, const Edges& e, bool down) {
    const int* t = e.t;
    const int* l = e.l;
    // The value depends on x + 2 * y alone, so each row starts with the last two values of the row
    // above. The zeros are placeholders: the six samples they cover depend on the samples below
    // left and are set in the branches that follow.
    int v[4][4] = {
        {(t[1] + 2 * t[2] + t[3] + 2 * l[0] + 2 * l[1] + 4) >> 3,
         (t[2] + 2 * t[3] + t[4] + l[0] + 2 * l[1] + l[2] + 4) >> 3,
         (t[3] + 2 * t[4] + t[5] + 2 * l[1] + 2 * l[2] + 4) >> 3,
         (t[4] + 2 * t[5] + t[6] + l[1] + 2 * l[2] + l[3] + 4) >> 3},
        {(t[3] + 2 * t[4] + t[5] + 2 * l[1] + 2 * l[2] + 4) >> 3,
         (t[4] + 2 * t[5] + t[6] + l[1] + 2 * l[2] + l[3] + 4) >> 3,
         (t[5] + 2 * t[6] + t[7] + 2 * l[2] + 2 * l[3] + 4) >> 3, (t[6] + 3 * t[7] + l[2] + 3 * l[3] + 4) >> 3},
        {(t[5] + 2 * t[6] + t[7] + 2 * l[2] + 2 * l[3] + 4) >> 3, (t[6] + 3 * t[7] + l[2] + 3 * l[3] + 4) >> 3, 0, 0},
        {0, 0, 0, 0},
    };
    if (down) {
        v[2][2] = v[3][0] = (t[6] + t[7] + l[3] + l[4] + 2) >> 2;
        v[2][3] = v[3][1] = (l[3] + 2 * l[4] + l[5] + 2) >> 2;
        v[3][2] = (l[4] + l[5] + 1) >> 1;
        v[3][3] = (l[4] + 2 * l[5] + l[6] + 2) >> 2;
    } else {
        // These are the formulas above with l[3] put for l[4..6]. The ones made of left samples
        // alone collapse to l[3] itself: for 77, (77 + 2 * 77 + 77 + 2) >> 2 = 77.
        v[2][2] = v[3][0] = (t[6] + t[7] + 2 * l[3] + 2) >> 2;
        v[2][3] = v[3][1] = v[3][2] = v[3][3] = l[3];
    }
    Store4x4(dst, stride, v);
}

// The decoder's substitutions for neighbours it lacks.
Predictor Adjust4x4(Predictor p, const BlockNeighbours& n) {
    // With neither side there is nothing to predict from, so the coded mode no longer matters and
    // the block becomes flat grey.
    if (!n.up && !n.left) {
        p = Predictor::kDc128;
    } else if (!n.up) {
        if (p == Predictor::kVertical) p = Predictor::kHorizontal;
        if (p == Predictor::kDc) p = Predictor::kLeftDc;
    } else if (!n.left) {
        if (p == Predictor::kHorizontal) p = Predictor::kVertical;
        if (p == Predictor::kDc) p = Predictor::kTopDc;
        if (p == Predictor::kDiagonalDownLeft) p = Predictor::kDiagonalDownLeftNoDown;
    }
    // Runs after the substitutions above, on their result. It covers the three predictors that
    // read below left, so none of them keeps its plain form without those samples.
    if (!n.down_left) {
        if (p == Predictor::kDiagonalDownLeft) p = Predictor::kDiagonalDownLeftNoDown;
        if (p == Predictor::kHorizontalUp) p = Predictor::kHorizontalUpNoDown;
        if (p == Predictor::kVerticalLeft) p = Predictor::kVerticalLeftNoDown;
    }
    return p;
}

// Plane needs both sides, so with one missing it falls back to copying from the side that is left.
// The DC average likewise shrinks to that side.
Predictor Adjust16x16(Predictor p, bool up, bool left) {
    if (!up && !left) return Predictor::kDc128;
    if (!up) {
        if (p == Predictor::kPlane || p == Predictor::kVertical) return Predictor::kHorizontal;
        if (p == Predictor::kDc) return Predictor::kLeftDc;
    } else if (!left) {
        if (p == Predictor::kPlane || p == Predictor::kHorizontal) return Predictor::kVertical;
        if (p == Predictor::kDc) return Predictor::kTopDc;
    }
    return p;
}

// Meant for the predictor after Adjust4x4, whose one-sided DC variants say which side is left to
// read.
bool ReadsUp(Predictor p) { return p != Predictor::kHorizontal && p != Predictor::kLeftDc && p != Predictor::kDc128; }

bool ReadsLeft(Predictor p) { return p != Predictor::kVertical && p != Predictor::kTopDc && p != Predictor::kDc128; }

void Plane16x16(std::uint8_t* dst, std::ptrdiff_t stride) {
    const std::uint8_t* top = dst - stride;
    int h = 0;
    int v = 0;
    for (int k = 1; k <= 8; ++k) {
        // Sums differences between samples mirrored around position 7, weighted by their distance.
        // At k = 8 both lines reach the corner above left, as top[-1] and as row -1 of the left
        // column.
        h += k * (top[7 + k] - top[7 - k]);
        v += k * (dst[(7 + k) * stride - 1] - dst[(7 - k) * stride - 1]);
    }
    // Scales the sum to a step per sample in 1/32 units. A row above that rises by 1 per sample
    // gives 2 * 204 = 408, then (408 + 102) >> 4 = 31, just under one whole step.
    h = (h + (h >> 2)) >> 4;
    v = (v + (v >> 2)) >> 4;
    // Chosen so that the sample at x = 7, y = 7 is the rounded average of the bottom left and top
    // right samples; the 7 * (v + h) cancels there.
    const int a = 16 * (dst[15 * stride - 1] + top[15] + 1) - 7 * (v + h);
    for (int y = 0; y < 16; ++y) {
        // The plane is extrapolated from the edges and can leave the sample range, hence the
        // clamp.
        for (int x = 0; x < 16; ++x)
            dst[y * stride + x] = static_cast<std::uint8_t>(std::clamp((a + y * v + x * h) >> 5, 0, 255));
    }
}

// Predicts a square block of `size` with a predictor every size shares.
void PredictSquare(Predictor p, int size, std::uint8_t* dst, std::ptrdiff_t stride) {
    int sum = 0;
    switch (p) {
        case Predictor::kVertical:
            for (int y = 0; y < size; ++y) std::copy(dst - stride, dst - stride + size, dst + y * stride);
            return;
        case Predictor::kHorizontal:
            for (int y = 0; y < size; ++y) std::fill(dst + y * stride, dst + y * stride + size, dst[y * stride - 1]);
            return;
        case Predictor::kDc:
            for (int i = 0; i < size; ++i) sum += dst[i - stride] + dst[i * stride - 1];
            // There are 2 * size samples, so adding size rounds to nearest. For a 4x4 block with a
            // sum of 803 this is 807 / 8 = 100.
            return Fill(dst, stride, size, (sum + size) / (2 * size));
        case Predictor::kLeftDc:
            for (int i = 0; i < size; ++i) sum += dst[i * stride - 1];
            return Fill(dst, stride, size, (sum + size / 2) / size);
        case Predictor::kTopDc:
            for (int i = 0; i < size; ++i) sum += dst[i - stride];
            return Fill(dst, stride, size, (sum + size / 2) / size);
        case Predictor::kDc128:
            return Fill(dst, stride, size, 128);
        // Leaves the block unwritten. The callers handle the directional and plane predictors
        // themselves before they come here.
        default:
            return;
    }
}

}  // namespace

// `mode` indexes the table unchecked and must lie in 0..8. The substitution comes first, as the
// choice of edges to read and of the predictor to run both rest on its result.
void Predict4x4(int mode, const BlockNeighbours& neighbours, std::uint8_t* dst, std::ptrdiff_t stride) {
    const Predictor p = Adjust4x4(kPredictorOf4x4Mode[mode], neighbours);
    // Without the samples above right, the decoder repeats the last one above.
    std::uint8_t repeated[4];
    const std::uint8_t* top_right = dst - stride + 4;
    // The sample repeated lies in the row above, so this needs `up`. Without it the pointer is
    // left alone, and ReadEdges follows it only if the predictor reads up.
    if (!neighbours.up_right && neighbours.up) {
        std::fill(repeated, repeated + 4, dst[3 - stride]);
        top_right = repeated;
    }
    // Adjust4x4 keeps these three in their plain form only where the samples below left are
    // available, so this also guards the read.
    const bool down_left =
        p == Predictor::kDiagonalDownLeft || p == Predictor::kVerticalLeft || p == Predictor::kHorizontalUp;
    const Edges e = ReadEdges(dst, stride, top_right, ReadsUp(p), ReadsLeft(p), down_left);
    switch (p) {
        case Predictor::kDiagonalDownLeft:
        case Predictor::kDiagonalDownLeftNoDown:
            return DiagonalDownLeft(dst, stride, e, p == Predictor::kDiagonalDownLeft);
        case Predictor::kDiagonalDownRight:
            return DiagonalDownRight(dst, stride, e);
        case Predictor::kVerticalRight:
            return VerticalRight(dst, stride, e);
        case Predictor::kVerticalLeft:
        case Predictor::kVerticalLeftNoDown:
            return VerticalLeft(dst, stride, e, p == Predictor::kVerticalLeft);
        case Predictor::kHorizontalUp:
        case Predictor::kHorizontalUpNoDown:
            return HorizontalUp(dst, stride, e, p == Predictor::kHorizontalUp);
        case Predictor::kHorizontalDown:
            return HorizontalDown(dst, stride, e);
        default:
            return PredictSquare(p, 4, dst, stride);
    }
}

void Predict16x16(int mode, bool up, bool left, std::uint8_t* dst, std::ptrdiff_t stride) {
    const Predictor p = Adjust16x16(kPredictorOf16x16Mode[mode], up, left);
    // Plane gets this far only with both sides present, which the gradients rely on.
    if (p == Predictor::kPlane) return Plane16x16(dst, stride);
    PredictSquare(p, 16, dst, stride);
}

void PredictChroma8x8(int mode, bool up, bool left, std::uint8_t* dst, std::ptrdiff_t stride) {
    // Plane turns into DC before the substitution for missing neighbours, not after. With no row
    // above, chroma therefore averages the left column, while luma in the same mode copies it
    // across.
    const Predictor coded = mode == kMode16x16Plane ? Predictor::kDc : kPredictorOf16x16Mode[mode];
    PredictSquare(Adjust16x16(coded, up, left), 8, dst, stride);
}

}  // namespace rv40
