/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "block_coding.h"

#include <algorithm>
#include <cstdlib>

#include "quantiser.h"
#include "residual_coding.h"
#include "transform.h"

namespace rv40 {

namespace {

// The DC block's coefficients as levels of the plain transform: its
// inverse scales by 3/2 and the 4x4 blocks' DCs carry the plain gain.
constexpr double kDcBlockScale = 1024.0 / (1.5 * 456976.0);

// About what flagging a 4x4 block as coded adds to the coded block pattern.
constexpr double kBlockFlagBits = 1.0;

// Reconstruction overwrites the prediction in place, so a trial coding has to keep these 16
// samples, row by row, to be able to undo itself.
void SaveBlock(const Plane& picture, int x, int y, std::uint8_t saved[16]) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) saved[row * 4 + column] = picture.at(x + column, y + row)[0];
    }
}

void RestoreBlock(const std::uint8_t saved[16], Plane& picture, int x, int y) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) picture.at(x + column, y + row)[0] = saved[row * 4 + column];
    }
}

// Sum of squared differences over the 16 samples, at most 16 x 255 x 255 = 1040400, which fits an
// int.
int BlockError(const Plane& source, const Plane& picture, int x, int y) {
    int error = 0;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int d = source.at(x + column, y + row)[0] - picture.at(x + column, y + row)[0];
            error += d * d;
        }
    }
    return error;
}

}  // namespace

// Starts at 1 because the level at 0 is the DC. The answer picks the inverse transform, so the
// reconstruction must ask it of the very levels that are written.
bool HasAcLevels(const std::int16_t levels[16]) {
    for (int i = 1; i < 16; ++i) {
        if (levels[i] != 0) return true;
    }
    return false;
}

// Reads the prediction out of the picture itself, so it must run before anything is added back to
// that block. Each difference lies between -255 and 255.
void BlockResidual(const Plane& source, const Plane& picture, int x, int y, int residual[16]) {
    const std::uint8_t* src = source.at(x, y);
    const std::uint8_t* predicted = picture.at(x, y);
    for (int row = 0; row < 4; ++row, src += source.stride(), predicted += picture.stride()) {
        for (int column = 0; column < 4; ++column) residual[row * 4 + column] = src[column] - predicted[column];
    }
}

namespace {

// Adds what the decoder makes of `levels` to the block at (x, y): the whole
// inverse transform where any AC level is coded, else the DC alone.
void AddLevels(const std::int16_t levels[16], int dc_step, int ac_step, Plane& picture, int x, int y) {
    std::int16_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = levels[i] == 0 ? 0 : Dequantise(levels[i], i == 0 ? dc_step : ac_step);
    if (HasAcLevels(levels)) {
        InverseTransformAdd(block, picture.at(x, y), picture.stride());
    } else {
        InverseTransformAddDc(block[0], picture.at(x, y), picture.stride());
    }
}

}  // namespace

// On entry the picture holds the prediction at (x, y). On return it holds the reconstruction, or
// still the prediction when the result is false, and then the levels are all zero.
bool CodePredictedBlock(const Plane& source, Plane& picture, int x, int y, int dc_step, int ac_step, double rounding,
                        std::int16_t levels[16], const BlockRate& rate) {
    int residual[16];
    int coefficients[16];
    BlockResidual(source, picture, x, y, residual);
    ForwardTransform(residual, coefficients);
    const StepQuantiser dc(dc_step);
    const StepQuantiser ac(ac_step);
    levels[0] = static_cast<std::int16_t>(dc.Level(coefficients[0], rounding));
    ac.Levels(coefficients + 1, 15, rounding, levels + 1);
    if (!HasLevels(levels)) return false;
    // The default rate has no code tables, so this return must come before the trials below, which
    // dereference them.
    if (rate.bit_weight <= 0) {
        AddLevels(levels, dc_step, ac_step, picture, x, y);
        return true;
    }

    // The squared error and weighted bits of each coding tried: the levels
    // as quantised, then without each 2x2 subblock of nothing but ones
    // (whose symbol and signs may cost more than they fix), then none.
    std::uint8_t predicted[16];
    SaveBlock(picture, x, y, predicted);
    // Each trial restores the prediction first, since AddLevels adds to whatever the picture
    // holds. With an error of 100, 12 bits written and a weight of 5, the cost is 100 + 5 x (12 +
    // 1) = 165.
    const auto cost = [&](const std::int16_t tried[16]) {
        RestoreBlock(predicted, picture, x, y);
        AddLevels(tried, dc_step, ac_step, picture, x, y);
        BitWriter trial = BitWriter::Counter();
        WriteBlock(trial, *rate.codes, rate.first, rate.other, tried);
        return static_cast<double>(BlockError(source, picture, x, y)) +
               rate.bit_weight * (static_cast<double>(trial.bit_count()) + kBlockFlagBits);
    };
    double best = cost(levels);
    // Each pass starts from the best levels so far, so subblocks dropped earlier stay dropped and
    // the savings add up.
    for (int subblock = 3; subblock >= 0; --subblock) {
        std::int16_t tried[16];
        std::copy(levels, levels + 16, tried);
        bool only_ones = true;
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            std::int16_t& level = tried[SubblockPlace(subblock, i)];
            only_ones = only_ones && std::abs(level) <= 1;
            any = any || level != 0;
            // Cleared only in the copy; the levels themselves change only if the trial turns out
            // cheaper.
            level = 0;
        }
        // A subblock already empty would repeat the same coding, and a block left with no levels
        // is weighed separately after the loop.
        if (!only_ones || !any || !HasLevels(tried)) continue;
        const double tried_cost = cost(tried);
        if (tried_cost < best) {
            best = tried_cost;
            std::copy(tried, tried + 16, levels);
        }
    }
    // With no levels the error is just the energy of the residual, so this case needs no trial.
    int predicted_error = 0;
    for (int i = 0; i < 16; ++i) predicted_error += residual[i] * residual[i];
    // The picture still holds the last trial, not necessarily the best one, so it goes back to the
    // prediction before the final choice. A tie leaves the block uncoded: 16 differences of 2 give
    // 64, which equals an error of 40 plus 8 bits at a weight of 3.
    RestoreBlock(predicted, picture, x, y);
    if (static_cast<double>(predicted_error) <= best) {
        std::fill(levels, levels + 16, std::int16_t{0});
        return false;
    }
    AddLevels(levels, dc_step, ac_step, picture, x, y);
    return true;
}

// Works in two passes, because a 4x4 block's DC is known only after all 16 DCs have been
// transformed and quantised together. Block b sits at column b & 3 and row b >> 2, so block 6
// starts at (x0 + 8, y0 + 4).
std::uint32_t CodeLumaWithDcBlock(const Plane& source, Plane& picture, int x0, int y0, int dc_step, int ac_step,
                                  double rounding, std::int16_t dc_levels[16], std::int16_t levels[][16]) {
    std::uint32_t coded = 0;
    const StepQuantiser dc(dc_step);
    const StepQuantiser ac(ac_step);
    int dcs[16];
    for (int b = 0; b < 16; ++b) {
        int residual[16];
        int coefficients[16];
        BlockResidual(source, picture, x0 + (b & 3) * 4, y0 + (b >> 2) * 4, residual);
        ForwardTransform(residual, coefficients);
        dcs[b] = coefficients[0];
        levels[b][0] = 0;
        ac.Levels(coefficients + 1, 15, rounding, levels[b] + 1);
        // The DC level was set to zero above, so a bit here stands for AC levels alone. AC levels
        // in blocks 0 and 5 only give 0x21.
        if (HasLevels(levels[b])) coded |= 1u << b;
    }

    int dc_coefficients[16];
    ForwardTransform(dcs, dc_coefficients);
    // In raster order the places at dc_step are 0, 1 and 4.
    const int dc_block_steps[16] = {dc_step, dc_step, ac_step, ac_step, dc_step, ac_step, ac_step, ac_step,
                                    ac_step, ac_step, ac_step, ac_step, ac_step, ac_step, ac_step, ac_step};
    std::int16_t dc_block[16];
    for (int i = 0; i < 16; ++i) {
        // Chosen by comparing step values; where both steps are equal, either quantiser gives the
        // same level.
        const StepQuantiser& quantiser = dc_block_steps[i] == dc_step ? dc : ac;
        dc_levels[i] = static_cast<std::int16_t>(quantiser.Level(dc_coefficients[i] * kDcBlockScale, rounding));
        dc_block[i] = dc_levels[i] == 0 ? 0 : Dequantise(dc_levels[i], dc_block_steps[i]);
    }
    if (HasAcLevels(dc_levels)) {
        InverseDcTransform(dc_block);
    } else {
        InverseDcTransformDc(dc_block);
    }

    for (int b = 0; b < 16; ++b) {
        std::uint8_t* dst = picture.at(x0 + (b & 3) * 4, y0 + (b >> 2) * 4);
        if (coded & (1u << b)) {
            std::int16_t block[16];
            for (int i = 1; i < 16; ++i) block[i] = levels[b][i] == 0 ? 0 : Dequantise(levels[b][i], ac_step);
            // This DC has already been dequantised and inverse transformed with the DC block, so
            // it must not be scaled again.
            block[0] = dc_block[b];
            InverseTransformAdd(block, dst, picture.stride());
        } else {
            // A block without AC levels still takes its DC, though its bit in the returned mask is
            // clear.
            InverseTransformAddDc(dc_block[b], dst, picture.stride());
        }
    }
    return coded;
}

}  // namespace rv40
