#include "block_coding.h"

#include "quantiser.h"
#include "residual_coding.h"
#include "transform.h"

namespace rv40 {

bool HasAcLevels(const std::int16_t levels[16]) {
    for (int i = 1; i < 16; ++i) {
        if (levels[i] != 0) return true;
    }
    return false;
}

void BlockResidual(const Plane& source, const Plane& picture, int x, int y, int residual[16]) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            residual[row * 4 + column] = source.at(x + column, y + row)[0] - picture.at(x + column, y + row)[0];
        }
    }
}

bool CodePredictedBlock(const Plane& source, Plane& picture, int x, int y, int dc_step, int ac_step, double rounding,
                        std::int16_t levels[16]) {
    int residual[16];
    int coefficients[16];
    BlockResidual(source, picture, x, y, residual);
    ForwardTransform(residual, coefficients);
    for (int i = 0; i < 16; ++i) {
        levels[i] = static_cast<std::int16_t>(Quantise(coefficients[i], i == 0 ? dc_step : ac_step, rounding));
    }
    if (!HasLevels(levels)) return false;
    std::int16_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = levels[i] == 0 ? 0 : Dequantise(levels[i], i == 0 ? dc_step : ac_step);
    if (HasAcLevels(levels)) {
        InverseTransformAdd(block, picture.at(x, y), picture.stride());
    } else {
        InverseTransformAddDc(block[0], picture.at(x, y), picture.stride());
    }
    return true;
}

}  // namespace rv40
