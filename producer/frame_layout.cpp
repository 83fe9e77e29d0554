#include "frame_layout.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace encsession {

namespace {

// Sides a frame of another size may have: a picture, and one the scaler
// takes.
constexpr std::uint64_t kMinSide = 2;
constexpr std::uint64_t kMaxSide = 8192;
// How far a candidate's aspect ratio may lie from the pin's.
constexpr double kMaxAspectFactor = 8.0;
// Where a candidate's rows are compared with the next: this many rows, this
// many places along each.
constexpr std::uint64_t kComparedRows = 16;
constexpr std::uint64_t kComparedColumns = 64;
// Candidates whose rows follow on about as well as the best: within this
// share, or this many steps of brightness.
constexpr double kAboutAsGoodShare = 0.1;
constexpr double kAboutAsGoodSteps = 1.0;

// How far apart two aspect ratios are, as a factor of at least 1.
double AspectDistance(double a, double b) { return a > b ? a / b : b / a; }

double AspectOf(std::uint64_t width, std::uint64_t height) {
    return static_cast<double>(width) / static_cast<double>(height);
}

// The mean difference of B, G and R between neighbouring rows, sampled.
double RowDifference(const std::uint8_t* frame, const FrameLayout& layout) {
    const std::uint64_t height = static_cast<std::uint64_t>(layout.height);
    const std::uint64_t width = static_cast<std::uint64_t>(layout.width);
    const std::uint64_t rows = std::min(kComparedRows, height - 1);
    const std::uint64_t columns = std::min(kComparedColumns, width);
    long total = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::uint64_t y = r * (height - 1) / rows;
        const std::uint8_t* row = frame + y * static_cast<std::uint64_t>(layout.stride);
        const std::uint8_t* next = row + layout.stride;
        for (std::uint64_t c = 0; c < columns; ++c) {
            const std::uint64_t at = (c * width / columns) * kBytesPerPixel;
            for (int channel = 0; channel < 3; ++channel) {
                total += std::abs(static_cast<int>(row[at + channel]) - static_cast<int>(next[at + channel]));
            }
        }
    }
    return static_cast<double>(total) / static_cast<double>(rows * columns * 3);
}

// Every layout the byte count allows other than the pin's usual one.
std::vector<FrameLayout> Candidates(std::uint64_t bytes, std::uint64_t width, std::uint64_t height) {
    std::vector<FrameLayout> candidates;
    const std::uint64_t row_bytes = width * kBytesPerPixel;
    // Rows of whole pixels are taken as a frame that wide rather than as
    // padding of a fifth or more.
    const std::uint64_t stride = bytes / height;
    if (bytes % height == 0 && stride >= row_bytes && stride % kBytesPerPixel != 0 &&
        stride <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        candidates.push_back({static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride)});
    }
    if (bytes % kBytesPerPixel != 0) {
        return candidates;
    }
    const std::uint64_t pixels = bytes / kBytesPerPixel;
    const double pin_aspect = AspectOf(width, height);
    for (std::uint64_t rows = kMinSide; rows <= kMaxSide && rows * kMinSide <= pixels; ++rows) {
        const std::uint64_t columns = pixels / rows;
        if (pixels % rows != 0 || columns > kMaxSide ||
            AspectDistance(AspectOf(columns, rows), pin_aspect) > kMaxAspectFactor) {
            continue;
        }
        candidates.push_back(
            {static_cast<int>(columns), static_cast<int>(rows), static_cast<int>(columns) * kBytesPerPixel});
    }
    return candidates;
}

}  // namespace

std::optional<FrameLayout> InferFrameLayout(const std::uint8_t* frame, std::uint64_t bytes, int pin_width,
                                            int pin_height) {
    if (pin_width <= 0 || pin_height <= 0 || bytes == 0 || frame == nullptr) {
        return std::nullopt;
    }
    const std::uint64_t width = static_cast<std::uint64_t>(pin_width);
    const std::uint64_t height = static_cast<std::uint64_t>(pin_height);
    const std::uint64_t row_bytes = width * kBytesPerPixel;
    if (bytes % height == 0 && bytes / height >= row_bytes && bytes / height < row_bytes + width) {
        return FrameLayout{pin_width, pin_height, static_cast<int>(bytes / height)};
    }
    const std::vector<FrameLayout> candidates = Candidates(bytes, width, height);
    if (candidates.empty()) {
        return std::nullopt;
    }
    std::vector<double> differences;
    double best = std::numeric_limits<double>::max();
    for (const FrameLayout& candidate : candidates) {
        differences.push_back(RowDifference(frame, candidate));
        best = std::min(best, differences.back());
    }
    const double good_enough = best * (1.0 + kAboutAsGoodShare) + kAboutAsGoodSteps;
    const double pin_aspect = AspectOf(width, height);
    std::optional<FrameLayout> chosen;
    double chosen_distance = 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const FrameLayout& candidate = candidates[i];
        const double distance = AspectDistance(
            AspectOf(static_cast<std::uint64_t>(candidate.width), static_cast<std::uint64_t>(candidate.height)),
            pin_aspect);
        if (differences[i] <= good_enough && (!chosen || distance < chosen_distance)) {
            chosen = candidate;
            chosen_distance = distance;
        }
    }
    return chosen;
}

}  // namespace encsession
