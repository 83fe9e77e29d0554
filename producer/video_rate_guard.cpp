/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "video_rate_guard.h"

#include <algorithm>

namespace encsession {

VideoRateGuard::VideoRateGuard(double bits_per_frame, double tolerance_bits)
    : holds_rate_(true), bits_per_frame_(bits_per_frame), tolerance_bits_(tolerance_bits) {}

bool VideoRateGuard::SkipNext() {
    const bool skip = !previous_skipped_ && over_rate();
    previous_skipped_ = skip;
    if (skip) {
        ++frames_skipped_;
    }
    // What a quiet stretch leaves unspent is saved up to the tolerance only,
    // so that a hard stretch after it still keeps close to the rate.
    ahead_bits_ = std::max(ahead_bits_ - bits_per_frame_, -tolerance_bits_);
    return skip;
}

bool VideoRateGuard::over_rate() const { return holds_rate_ && over_at_coarsest_ && ahead_bits_ > tolerance_bits_; }

void VideoRateGuard::Spent(std::int64_t bits, bool at_coarsest) {
    ahead_bits_ += static_cast<double>(bits);
    over_at_coarsest_ = at_coarsest && static_cast<double>(bits) > bits_per_frame_;
}

VideoRateGuard VideoRateGuard::For(const VideoSettings& video, double bit_rate, double fps, double tolerance_bits) {
    if (video.mode == VideoMode::kSharp) {
        return VideoRateGuard();
    }
    return VideoRateGuard(bit_rate / fps, std::max(tolerance_bits, bit_rate * video.startup_latency_s));
}

void VideoRateGuard::LeftOut() {
    previous_skipped_ = true;
    ++frames_skipped_;
}

}  // namespace encsession
