#include "frame_layout.h"

#include <cmath>

namespace encsession {

namespace {

// Sides a frame of another size may have: a picture, and one the scaler
// takes.
constexpr std::uint64_t kMinOtherSide = 2;
constexpr std::uint64_t kMaxOtherSide = 8192;
// How far a frame's aspect ratio may lie from the pin's in the last rule.
constexpr double kMaxAspectFactor = 4.0;

std::optional<FrameLayout> Unpadded(std::uint64_t width, std::uint64_t height) {
    if (width < kMinOtherSide || height < kMinOtherSide || width > kMaxOtherSide || height > kMaxOtherSide) {
        return std::nullopt;
    }
    return FrameLayout{static_cast<int>(width), static_cast<int>(height), static_cast<int>(width) * kBytesPerPixel};
}

// How far apart two aspect ratios are, as a factor of at least 1.
double AspectDistance(double a, double b) { return a > b ? a / b : b / a; }

}  // namespace

std::optional<FrameLayout> InferFrameLayout(std::uint64_t bytes, int pin_width, int pin_height) {
    if (pin_width <= 0 || pin_height <= 0 || bytes == 0) {
        return std::nullopt;
    }
    const std::uint64_t width = static_cast<std::uint64_t>(pin_width);
    const std::uint64_t height = static_cast<std::uint64_t>(pin_height);
    const std::uint64_t row_bytes = width * kBytesPerPixel;

    // 1. The pin's size, rows unpadded or padded.
    if (bytes % height == 0 && bytes / height >= row_bytes && bytes / height < row_bytes + width) {
        return FrameLayout{pin_width, pin_height, static_cast<int>(bytes / height)};
    }
    if (bytes % kBytesPerPixel != 0) {
        return std::nullopt;
    }
    const std::uint64_t pixels = bytes / kBytesPerPixel;
    const double pin_aspect = static_cast<double>(width) / static_cast<double>(height);

    // 2. The pin's aspect ratio at another size.
    const auto scaled_width = static_cast<std::uint64_t>(std::llround(std::sqrt(static_cast<double>(pixels) * pin_aspect)));
    if (scaled_width > 0 && pixels % scaled_width == 0) {
        const std::uint64_t scaled_height = pixels / scaled_width;
        if (AspectDistance(static_cast<double>(scaled_width) / static_cast<double>(scaled_height), pin_aspect) < 1.02) {
            if (std::optional<FrameLayout> layout = Unpadded(scaled_width, scaled_height)) {
                return layout;
            }
        }
    }
    // 3. The pin's width, another number of rows.
    if (pixels % width == 0) {
        if (std::optional<FrameLayout> layout = Unpadded(width, pixels / width)) {
            return layout;
        }
    }
    // 4. The pin's height: another width, or rows padded wider.
    if (bytes % height == 0) {
        if (pixels % height == 0) {
            if (std::optional<FrameLayout> layout = Unpadded(pixels / height, height)) {
                return layout;
            }
        }
        if (bytes / height >= row_bytes && bytes / height <= static_cast<std::uint64_t>(INT32_MAX)) {
            return FrameLayout{pin_width, pin_height, static_cast<int>(bytes / height)};
        }
    }
    // 5. The size nearest the pin's aspect ratio.
    std::optional<FrameLayout> nearest;
    double nearest_distance = kMaxAspectFactor;
    for (std::uint64_t rows = kMinOtherSide; rows <= kMaxOtherSide && rows * kMinOtherSide <= pixels; ++rows) {
        if (pixels % rows != 0) {
            continue;
        }
        const std::uint64_t columns = pixels / rows;
        const double distance = AspectDistance(static_cast<double>(columns) / static_cast<double>(rows), pin_aspect);
        if (distance < nearest_distance) {
            if (std::optional<FrameLayout> layout = Unpadded(columns, rows)) {
                nearest = layout;
                nearest_distance = distance;
            }
        }
    }
    return nearest;
}

}  // namespace encsession
