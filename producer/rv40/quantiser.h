/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The quantiser: the decoder's dequantisation to the bit, and ours to the
 * nearest level with a dead zone. A level scales by the quantiser's step
 * over 16; the inverse transform then divides by 1024 the basis's gain of
 * 676 x 676, so a coefficient of the forward transform is a level times
 * step x 456976 / 16384.
 */
#ifndef VANTROPEU_PRODUCER_RV40_QUANTISER_H
#define VANTROPEU_PRODUCER_RV40_QUANTISER_H

#include <algorithm>
#include <cstdint>

#include "sample_kernels.h"

namespace rv40 {

constexpr int kMaxQuantiser = 31;

// The dequantisation step of each quantiser.
int QuantiserStep(int quantiser);
// The quantisers of chroma DC and AC coefficients for a luma quantiser.
int ChromaDcQuantiser(int quantiser);
int ChromaAcQuantiser(int quantiser);
// The quantiser of a 16x16 intra macroblock's luma DC block.
int IntraLumaDcQuantiser(int quantiser);
// The same for a P picture's 16x16 inter macroblock with a DC block.
int InterLumaDcQuantiser(int quantiser);

// The squared error a bit is worth at a quantiser, for choices between
// codings by their error and bits.
double BitWeight(int quantiser);

// A level as the decoder dequantises it, into its 16-bit coefficient.
std::int16_t Dequantise(int level, int step);

// The largest level magnitude the coefficient codes carry.
constexpr int kMaxLevel = 535;

// A forward transform coefficient's level for each quantiser of the
// decoder's (the coefficient over its step x 456976 / 16384, exactly).
constexpr double kLevelPerCoefficient = 16384.0 / 456976.0;

// The level of a forward transform coefficient at `step`: the next lower
// level, or the next higher one past `rounding` (0 to 1) of the way to it,
// bounded to what is coded and what dequantises well within 16 bits.
int Quantise(double coefficient, int step, double rounding);

// The largest level that dequantises well within 16 bits at `step`:
// there every implementation of the inverse transform agrees.
inline int LevelBound(int step) { return std::min(kMaxLevel, 16 * 8191 / step); }

// `Quantise` at one step, worked out once for the coefficients of a block:
// a multiply by the step's reciprocal in place of the division, which gives
// the division's level to the bit wherever its product lies well clear of
// the next level, and falls back to the division where it does not.
class StepQuantiser {
public:
    explicit StepQuantiser(int step)
        : step_(step), bound_(LevelBound(step)), per_coefficient_(kLevelPerCoefficient / step) {}

    int Level(double coefficient, double rounding) const {
        const double magnitude = coefficient < 0 ? -coefficient : coefficient;
        const double scaled = magnitude * per_coefficient_ + rounding;
        // Past the bound both ways of working it out bound it alike.
        if (scaled >= bound_ + 1) return coefficient < 0 ? -bound_ : bound_;
        const int level = static_cast<int>(scaled);
        const double fraction = scaled - level;
        if (fraction < kMargin || fraction > 1 - kMargin) return Quantise(coefficient, step_, rounding);
        return coefficient < 0 ? -level : level;
    }

    // The levels of `count` coefficients, as `Level` gives them: worked out
    // without a branch for each, then by `Level` again only where one lies
    // near a level's edge.
    void Levels(const int* coefficients, int count, double rounding, std::int16_t* levels) const {
        // Below the bound as it is, at it anywhere past it.
        if (!ScaleToLevels(coefficients, count, per_coefficient_, rounding, bound_ + 0.5, kMargin, levels)) return;
        for (int i = 0; i < count; ++i) levels[i] = static_cast<std::int16_t>(Level(coefficients[i], rounding));
    }

private:
    // Well beyond the few units in the last place by which the multiply and
    // the division can part below the bound.
    static constexpr double kMargin = 1e-9;

    int step_;
    int bound_;
    double per_coefficient_;
};

}  // namespace rv40

#endif
