/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The quantiser choice of RealVideo 4 frames over stretches that fool a
 * simple model: a still picture (frames of almost no bits) must not take
 * the quantiser to its finest, or the first change after it costs many
 * frames' worth; the frame that closes the video spends none of what a
 * quiet stretch saved; a key frame is coded finer than the predicted frames
 * before it; a stream far over its rate climbs faster; the modes keep
 * their bounds; the first key frame alone takes what it is allowed beyond
 * its share.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "rv40_rate_control.h"

namespace {

using encsession::Rv40RateControl;
using encsession::VideoMode;

constexpr double kBitsPerFrame = 16000.0;  // 400 kbit/s at 25 fps
constexpr double kPixels = 640.0 * 480.0;
constexpr double kFps = 25.0;
constexpr int kKeyFrameDistance = 250;

// A key frame and a predicted frame, each coded at its quantiser for bits
// of about its share.
Rv40RateControl Started(VideoMode mode) {
    Rv40RateControl rate(kBitsPerFrame, kPixels, kFps, kKeyFrameDistance, mode);
    const int intra = rate.NextQuantiser(true);
    rate.Learn(true, intra, static_cast<std::int64_t>(rate.TargetBits(true)));
    rate.Spent(true, intra, static_cast<std::int64_t>(rate.TargetBits(true)));
    for (int i = 0; i < 5; ++i) {
        const int inter = rate.NextQuantiser(false);
        const auto bits = static_cast<std::int64_t>(kBitsPerFrame);
        rate.Learn(false, inter, bits);
        rate.Spent(false, inter, bits);
    }
    return rate;
}

TEST(Rv40RateControl, AStillStretchLeavesTheQuantiserNearWhereItWas) {
    Rv40RateControl rate = Started(VideoMode::kNormal);
    const int before = rate.NextQuantiser(false);
    for (int i = 0; i < 50; ++i) {
        const int quantiser = rate.NextQuantiser(false);
        rate.Learn(false, quantiser, 100);
        rate.Spent(false, quantiser, 100);
    }
    // What the stretch saved (half a second at most) may double a frame's
    // share: six steps finer, no more.
    EXPECT_GE(rate.NextQuantiser(false), before - 6);
    EXPECT_GE(rate.bits_ahead(), -kBitsPerFrame * kFps / 2 - 1.0);
    // The closing key frame spends none of it.
    EXPECT_GE(rate.ClosingQuantiser(), rate.NextQuantiser(true));
}

TEST(Rv40RateControl, AKeyFrameAfterPredictedOnesIsCodedAFewStepsFinerThanThey) {
    // Whatever the model says a key frame's share buys: a little (it would
    // be coarser than the frames predicted from it) or a lot (it would
    // spend many frames' worth on detail they do not carry on).
    for (const double bits : {1.0, kBitsPerFrame, 1e9}) {
        Rv40RateControl rate = Started(VideoMode::kNormal);
        const int inter = rate.NextQuantiser(false);
        rate.Spent(false, inter, static_cast<std::int64_t>(kBitsPerFrame));
        const int key = rate.QuantiserFor(true, bits);
        EXPECT_LE(key, inter - Rv40RateControl::kKeyCoarsest) << bits;
        EXPECT_GE(key, inter - Rv40RateControl::kKeyFinest) << bits;
    }
}

TEST(Rv40RateControl, ModesKeepTheirBounds) {
    Rv40RateControl sharp = Started(VideoMode::kSharp);
    EXPECT_LE(sharp.QuantiserFor(false, 1.0), Rv40RateControl::kSharpMaxQuantiser);
    EXPECT_LE(sharp.QuantiserFor(true, 1.0), Rv40RateControl::kSharpMaxQuantiser);

    Rv40RateControl smooth = Started(VideoMode::kSmooth);
    const int last = smooth.NextQuantiser(false);
    smooth.Spent(false, last, static_cast<std::int64_t>(kBitsPerFrame));
    EXPECT_LE(smooth.QuantiserFor(false, 1.0), last + 1);
    EXPECT_GE(smooth.QuantiserFor(false, 1e9), last - 1);

    Rv40RateControl normal = Started(VideoMode::kNormal);
    const int inter = normal.NextQuantiser(false);
    normal.Spent(false, inter, static_cast<std::int64_t>(kBitsPerFrame));
    EXPECT_LE(normal.QuantiserFor(false, 1.0), inter + Rv40RateControl::kMaxInterStep);
    EXPECT_GE(normal.QuantiserFor(false, 1e9), inter - Rv40RateControl::kMaxInterStep);
    EXPECT_LE(normal.QuantiserFor(true, 1.0), Rv40RateControl::kMaxIntraQuantiser);
}

// A page entering a blank picture: predicted frames that cost many times
// their share at a quantiser learnt from the blank one. Once the stream is
// over its rate by more than a key frame's share, the quantiser climbs
// faster than a step at a time, so that the debt stays within what frames
// at the coarsest quantiser can pay back.
TEST(Rv40RateControl, AStreamFarOverItsRateClimbsFaster) {
    constexpr int kQuantiser = 10;
    // A key frame's share is a little under kIntraShare frames of the rate.
    const double far_over = kBitsPerFrame * Rv40RateControl::kIntraShare;
    Rv40RateControl rate = Started(VideoMode::kNormal);
    rate.Spent(false, kQuantiser, static_cast<std::int64_t>(kBitsPerFrame));
    ASSERT_LT(rate.bits_ahead(), 0.9 * far_over) << "not yet far over";
    EXPECT_EQ(rate.QuantiserFor(false, 1.0), kQuantiser + Rv40RateControl::kMaxInterStep);

    rate.Spent(false, kQuantiser, static_cast<std::int64_t>(3.0 * kBitsPerFrame));
    ASSERT_GT(rate.bits_ahead(), far_over);
    EXPECT_EQ(rate.QuantiserFor(false, 1.0), kQuantiser + Rv40RateControl::kMaxInterStepOverRate);
    EXPECT_EQ(rate.QuantiserFor(false, 1e9), kQuantiser - Rv40RateControl::kMaxInterStep);
}

TEST(Rv40RateControl, OnlyTheFirstKeyFrameTakesItsAllowance) {
    constexpr double kAllowance = 10 * kBitsPerFrame;
    Rv40RateControl rate(kBitsPerFrame, kPixels, kFps, kKeyFrameDistance, VideoMode::kNormal);
    const double share = rate.TargetBits(true);
    const int plain = rate.NextQuantiser(true);
    rate.AllowFirstKey(kAllowance);
    EXPECT_DOUBLE_EQ(rate.TargetBits(true), share + kAllowance);
    EXPECT_LT(rate.NextQuantiser(true), plain) << "finer for more bits";
    EXPECT_DOUBLE_EQ(
        rate.TargetBits(false),
        Rv40RateControl(kBitsPerFrame, kPixels, kFps, kKeyFrameDistance, VideoMode::kNormal).TargetBits(false))
        << "a predicted frame's share as it was";

    const auto bits = static_cast<std::int64_t>(share + kAllowance);
    rate.Learn(true, rate.NextQuantiser(true), bits);
    rate.Spent(true, rate.NextQuantiser(true), bits);
    // The frames after it pay it back; a later allowance is refused.
    EXPECT_LT(rate.TargetBits(false), kBitsPerFrame);
    rate.AllowFirstKey(kAllowance);
    EXPECT_LT(rate.TargetBits(true), share + kAllowance);
}

}  // namespace
