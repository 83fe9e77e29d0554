/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "scene_change.h"

#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
}

namespace encsession {

namespace {

// Between pictures of one scene, moving or not, well under a tenth of the
// histogram moves and the samples lie a few steps apart; across a cut,
// about half of it moves and they lie 40 or more apart.
constexpr double kCutHistogram = 0.35;
constexpr double kChangedHistogram = 0.2;
constexpr double kChangedSamples = 25.0;

}  // namespace

bool SceneChangeDetector::IsNewScene(const AVFrame* picture) {
    BeginPicture();
    for (int y = kGridStep / 2; y < picture->height; y += kGridStep) {
        SampleRow(picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0], picture->width);
    }
    return EndPicture();
}

void SceneChangeDetector::BeginPicture() {
    samples_.clear();
    histogram_.fill(0);
}

void SceneChangeDetector::SampleRow(const std::uint8_t* row, int width) {
    for (int x = kGridStep / 2; x < width; x += kGridStep) {
        samples_.push_back(row[x]);
        ++histogram_[row[x] * kBins / 256];
    }
}

bool SceneChangeDetector::EndPicture() {
    const bool comparable = has_previous_ && previous_samples_.size() == samples_.size() && !samples_.empty();
    last_ = Difference{};
    if (comparable) {
        long moved = 0;
        for (int bin = 0; bin < kBins; ++bin) {
            moved += std::abs(histogram_[bin] - previous_histogram_[bin]);
        }
        long apart = 0;
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            apart += std::abs(static_cast<int>(samples_[i]) - static_cast<int>(previous_samples_[i]));
        }
        const double count = static_cast<double>(samples_.size());
        last_.histogram = static_cast<double>(moved) / (2.0 * count);
        last_.samples = static_cast<double>(apart) / count;
    }
    previous_samples_.swap(samples_);
    previous_histogram_ = histogram_;
    has_previous_ = true;
    return comparable && (last_.histogram >= kCutHistogram ||
                          (last_.histogram >= kChangedHistogram && last_.samples >= kChangedSamples));
}

}  // namespace encsession
