/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The quantiser's multiply by a step's reciprocal gives the level of the
 * division to the bit: at every quantiser's step, at the roundings the
 * encoder uses and others, over every coefficient a 4x4 block makes, at
 * and beside each level's edge, and for the DC block's scaled ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "quantiser.h"

namespace {

// The division as the quantiser has always worked it out.
int DividedLevel(double coefficient, int step, double rounding) {
    const double magnitude = (coefficient < 0 ? -coefficient : coefficient) * rv40::kLevelPerCoefficient / step;
    const int bound = std::min(rv40::kMaxLevel, 16 * 8191 / step);
    const int level = std::min(bound, static_cast<int>(magnitude + rounding));
    return coefficient < 0 ? -level : level;
}

// Beyond the largest a block of residuals of +-255 makes (676 x 255 x 16).
constexpr int kLargestCoefficient = 3000000;
constexpr double kRoundings[] = {0.0, 1.0 / 6.0, 1.0 / 3.0, 0.5, 0.75, 0.999};

TEST(StepQuantiser, GivesTheDivisionsLevelAtEveryStep) {
    for (int quantiser = 0; quantiser <= rv40::kMaxQuantiser; ++quantiser) {
        const int step = rv40::QuantiserStep(quantiser);
        const rv40::StepQuantiser quantise(step);
        for (const double rounding : kRoundings) {
            // Every small coefficient, then a sparser walk to the largest.
            for (int c = -40000; c <= 40000; ++c)
                ASSERT_EQ(quantise.Level(c, rounding), DividedLevel(c, step, rounding))
                    << "step " << step << " rounding " << rounding << " coefficient " << c;
            for (int c = 40000; c <= kLargestCoefficient; c += 37) {
                ASSERT_EQ(quantise.Level(c, rounding), DividedLevel(c, step, rounding)) << step << " " << c;
                ASSERT_EQ(quantise.Level(-c, rounding), DividedLevel(-c, step, rounding)) << step << " " << -c;
            }
        }
    }
}

TEST(StepQuantiser, GivesTheDivisionsLevelAtEachLevelsEdge) {
    for (int quantiser = 0; quantiser <= rv40::kMaxQuantiser; ++quantiser) {
        const int step = rv40::QuantiserStep(quantiser);
        const rv40::StepQuantiser quantise(step);
        for (const double rounding : kRoundings) {
            for (int level = 1; level <= rv40::kMaxLevel + 2; ++level) {
                // The coefficients nearest where the level begins, and the
                // exact edge itself as a fraction.
                const double edge = (level - rounding) * step / rv40::kLevelPerCoefficient;
                const auto nearest = static_cast<int>(edge);
                for (int c = nearest - 3; c <= nearest + 3; ++c) {
                    ASSERT_EQ(quantise.Level(c, rounding), DividedLevel(c, step, rounding)) << step << " " << c;
                    ASSERT_EQ(quantise.Level(-c, rounding), DividedLevel(-c, step, rounding)) << step << " " << -c;
                }
                for (const double c : {edge, edge * (1 + 1e-15), edge * (1 - 1e-15)})
                    ASSERT_EQ(quantise.Level(c, rounding), DividedLevel(c, step, rounding)) << step << " " << c;
            }
        }
    }
}

// A block's levels at once, as each alone: blocks of coefficients near
// levels' edges (where the division decides) and clear of them.
TEST(StepQuantiser, GivesEachLevelForAWholeBlock) {
    std::uint32_t state = 2468;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int quantiser = 0; quantiser <= rv40::kMaxQuantiser; ++quantiser) {
        const int step = rv40::QuantiserStep(quantiser);
        const rv40::StepQuantiser quantise(step);
        for (const double rounding : kRoundings) {
            for (int trial = 0; trial < 2000; ++trial) {
                int coefficients[15];
                for (int& c : coefficients) {
                    const int level = static_cast<int>(next() % 600);
                    const double edge = (level - rounding) * step / rv40::kLevelPerCoefficient;
                    c = trial % 2 ? static_cast<int>(edge) + static_cast<int>(next() % 5) - 2
                                  : static_cast<int>(next() % (2 * kLargestCoefficient)) - kLargestCoefficient;
                    if (next() & 1) c = -c;
                }
                std::int16_t levels[15];
                quantise.Levels(coefficients, 15, rounding, levels);
                for (int i = 0; i < 15; ++i)
                    ASSERT_EQ(levels[i], DividedLevel(coefficients[i], step, rounding))
                        << step << " " << coefficients[i];
            }
        }
    }
}

TEST(StepQuantiser, GivesTheDivisionsLevelForScaledDcCoefficients) {
    // The DC block's coefficients come scaled by 1024 / (1.5 x 456976).
    constexpr double kDcBlockScale = 1024.0 / (1.5 * 456976.0);
    for (int quantiser = 0; quantiser <= rv40::kMaxQuantiser; ++quantiser) {
        const int step = rv40::QuantiserStep(quantiser);
        const rv40::StepQuantiser quantise(step);
        for (const double rounding : {1.0 / 6.0, 1.0 / 3.0}) {
            for (std::int64_t c = -kLargestCoefficient * 40LL; c <= kLargestCoefficient * 40LL; c += 997) {
                const double scaled = static_cast<double>(c) * kDcBlockScale;
                ASSERT_EQ(quantise.Level(scaled, rounding), DividedLevel(scaled, step, rounding)) << step << " " << c;
            }
        }
    }
}

}  // namespace
