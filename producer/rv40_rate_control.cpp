/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "rv40_rate_control.h"

#include <algorithm>
#include <cmath>

namespace encsession {

namespace {

// How far ahead of (or behind) the rate the stream is brought back over, in
// seconds of frames.
constexpr double kPaybackSeconds = 0.5;
// A first guess of an intra frame's bits a pixel at the finest quantiser,
// and of a predicted frame's against an intra frame's at the same one.
constexpr double kIntraBitsPerPixelAtFinest = 6.0;
constexpr double kInterToIntraComplexity = 0.25;
// How much of each new measure the model takes.
constexpr double kLearning = 0.5;
// A frame is given at least this part of its share, whatever the stream
// owes, and at most this many shares.
constexpr double kMinShare = 0.25;
constexpr double kMaxShare = 3.0;
// A predicted frame of less than this part of its share is not learnt from.
constexpr double kMinLearntShare = 0.125;

double MeasuredComplexity(int quantiser, std::int64_t bits) {
    return static_cast<double>(std::max<std::int64_t>(bits, 1)) * std::exp2(quantiser / 6.0);
}

}  // namespace

Rv40RateControl::Rv40RateControl(double bits_per_frame, double pixels, double frames_per_second, int key_frame_distance,
                                 VideoMode mode)
    : bits_per_frame_(bits_per_frame),
      inter_share_(bits_per_frame * std::max(1, key_frame_distance) /
                   (std::max(1, key_frame_distance) - 1 + kIntraShare)),
      horizon_frames_(std::max(2.0, frames_per_second * kPaybackSeconds)),
      mode_(mode),
      intra_complexity_(pixels * kIntraBitsPerPixelAtFinest),
      inter_complexity_(pixels * kIntraBitsPerPixelAtFinest * kInterToIntraComplexity) {}

void Rv40RateControl::AllowFirstKey(double bits) {
    if (!spent_any_) {
        first_key_allowance_bits_ = std::max(bits, 0.0);
    }
}

double Rv40RateControl::TargetBits(bool intra) const {
    const double share = inter_share_ * (intra ? kIntraShare : 1.0);
    if (intra && !spent_any_) {
        return share + first_key_allowance_bits_;
    }
    return std::clamp(share - bits_ahead_ / horizon_frames_, share * kMinShare, share * kMaxShare);
}

int Rv40RateControl::QuantiserFor(bool intra, double bits) const { return ModelQuantiser(intra, bits, intra); }

int Rv40RateControl::ModelQuantiser(bool intra, double bits, bool key) const {
    const double complexity = intra ? intra_complexity_ : inter_complexity_;
    int quantiser = static_cast<int>(std::lround(6.0 * std::log2(complexity / std::max(bits, 1.0))));
    int coarsest = intra ? kMaxIntraQuantiser : kMaxInterQuantiser;
    if (mode_ == VideoMode::kSharp) {
        coarsest = std::min(coarsest, kSharpMaxQuantiser);
    }
    if (mode_ == VideoMode::kSmooth && last_quantiser_ >= 0) {
        quantiser = std::clamp(quantiser, last_quantiser_ - 1, last_quantiser_ + 1);
    } else if (key && last_inter_quantiser_ >= 0 && !OverRate()) {
        quantiser = std::clamp(quantiser, last_inter_quantiser_ - kKeyFinest, last_inter_quantiser_ - kKeyCoarsest);
    } else if (!intra && last_inter_quantiser_ >= 0) {
        const int up = OverRate() ? kMaxInterStepOverRate : kMaxInterStep;
        quantiser = std::clamp(quantiser, last_inter_quantiser_ - kMaxInterStep, last_inter_quantiser_ + up);
    }
    return std::clamp(quantiser, kMinQuantiser, coarsest);
}

bool Rv40RateControl::OverRate() const { return bits_ahead_ > inter_share_ * kIntraShare; }

int Rv40RateControl::ClosingQuantiser() const {
    return ModelQuantiser(true, std::max(inter_share_ - std::max(bits_ahead_, 0.0), inter_share_ * kMinShare), false);
}

void Rv40RateControl::Learn(bool intra, int quantiser, std::int64_t bits) {
    if (!intra && static_cast<double>(bits) < inter_share_ * kMinLearntShare) {
        return;
    }
    const double measured = MeasuredComplexity(quantiser, bits);
    if (intra) {
        intra_complexity_ = intra_learnt_ ? intra_complexity_ + kLearning * (measured - intra_complexity_) : measured;
        intra_learnt_ = true;
        if (!inter_learnt_) {
            inter_complexity_ = intra_complexity_ * kInterToIntraComplexity;
        }
        return;
    }
    inter_complexity_ = inter_learnt_ ? inter_complexity_ + kLearning * (measured - inter_complexity_) : measured;
    inter_learnt_ = true;
}

void Rv40RateControl::Spent(bool intra, int quantiser, std::int64_t bits) {
    bits_ahead_ =
        std::max(bits_ahead_ + static_cast<double>(bits) - bits_per_frame_, -bits_per_frame_ * horizon_frames_);
    last_quantiser_ = quantiser;
    spent_any_ = true;
    if (!intra) {
        last_inter_quantiser_ = quantiser;
    }
}

}  // namespace encsession
