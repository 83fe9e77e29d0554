/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Holds the video stream to its rate where the encoder cannot. Every
 * picture is written, at the coarsest quantiser if need be and over its
 * share of the rate; the encoder's rate control pays the excess back over
 * the next frames. Only where it cannot (the latest picture took the
 * coarsest quantiser and still more than its share of the rate) while the
 * bits written run ahead of the rate by more than the tolerance, the next
 * frame is skipped for the rate: left out, its time passing without bits.
 * Never two in a row, and never the first frame, so that no picture of
 * the file stands for more than two frames' time.
 */
#ifndef VANTROPEU_PRODUCER_VIDEO_RATE_GUARD_H
#define VANTROPEU_PRODUCER_VIDEO_RATE_GUARD_H

#include <cstdint>

#include "session_settings.h"

namespace encsession {

class VideoRateGuard {
public:
    // A guard that skips nothing.
    VideoRateGuard() = default;
    // The rate as bits a frame; how far the bits written may run ahead of
    // it (and how much a quiet stretch may save up for a hard one).
    VideoRateGuard(double bits_per_frame, double tolerance_bits);

    // Whether the next frame is skipped for the rate; the time of one frame
    // passes either way.
    bool SkipNext();
    // The bits of a frame written, and whether it took the coarsest
    // quantiser.
    void Spent(std::int64_t bits, bool at_coarsest);
    // The frame that SkipNext let through was left out all the same (no
    // coding of it fits what a decoder reads of one frame): counted with
    // the frames skipped, and the next frame is written.
    void LeftOut();

    std::int64_t frames_skipped() const { return frames_skipped_; }
    // Whether the guard holds a rate at all (not where detail was chosen
    // over the rate).
    bool holds_rate() const { return holds_rate_; }
    // Whether the frames written run ahead of the rate by more than the
    // tolerance while the latest took the coarsest quantiser and more than
    // its share: where the next frame is skipped unless the latest was.
    bool over_rate() const;
    // Whether the frames written run ahead of the rate at all.
    bool ahead() const { return holds_rate_ && ahead_bits_ > 0; }
    // Whether they do while the latest took the coarsest quantiser and
    // more than its share: the encoder alone will not bring them back.
    bool straining() const { return ahead() && over_at_coarsest_; }
    // Bits written beyond the rate so far, and how far they may run ahead.
    double ahead_bits() const { return ahead_bits_; }
    double tolerance_bits() const { return tolerance_bits_; }
    // Whether the latest frame was left out (so the next one is not).
    bool previous_skipped() const { return previous_skipped_; }

    // The guard of a video stream of `bit_rate` bits a second at `fps`:
    // none where detail was chosen over the rate ("sharp"). The stream may
    // run ahead of the rate by what a player of the audience buffers before
    // it starts (the start-up latency), or by the encoder's own tolerance
    // where that is more.
    static VideoRateGuard For(const VideoSettings& video, double bit_rate, double fps, double tolerance_bits);

private:
    bool holds_rate_ = false;
    double bits_per_frame_ = 0.0;
    double tolerance_bits_ = 0.0;
    double ahead_bits_ = 0.0;        // written beyond the rate so far
    bool previous_skipped_ = true;   // so that the first frame is written
    bool over_at_coarsest_ = false;  // the latest picture's
    std::int64_t frames_skipped_ = 0;
};

}  // namespace encsession

#endif
