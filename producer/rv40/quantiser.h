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

#include <cstdint>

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

// The level of a forward transform coefficient at `step`: the next lower
// level, or the next higher one past `rounding` (0 to 1) of the way to it,
// bounded to what is coded and what dequantises well within 16 bits.
int Quantise(double coefficient, int step, double rounding);

}  // namespace rv40

#endif
