/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The quantiser of each RealVideo 4 frame, steered to the video's rate.
 *
 * The codec's quantiser step doubles every 6 steps, and a frame's bits
 * fall about as its step grows: a frame of one kind (intra or predicted)
 * costs about complexity x 2^(-quantiser / 6) bits, the complexity learnt
 * from the frames coded before (the first intra frame from a guess by its
 * size, which the encoder checks by coding it again where it missed by
 * far). Each frame is given its share of the rate, an intra frame
 * kIntraShare predicted frames' worth (the shares of a key-frame distance
 * of frames, one intra and the rest predicted, add up to the rate), less
 * the bits the stream has run ahead of the rate (or plus those it has
 * saved) spread over half a second of frames; its quantiser is the one the
 * model says meets that. A predicted frame's quantiser moves by at most
 * kMaxInterStep from the last predicted frame's: where bits fall steeply
 * with the quantiser (grain that is coded or left out), the model would
 * swing it back and forth. While the stream is over its rate by more
 * than a key frame's share it climbs by up to kMaxInterStepOverRate: a
 * page that enters a blank picture would otherwise run up a debt over many
 * frames at finer quantisers than the rate holds, which frames at the
 * coarsest quantiser cannot pay back. A predicted frame of almost no bits (a picture
 * that hardly changed) says nothing of the next one's cost and is not
 * learnt from, else a still stretch would take the quantiser to its finest
 * and the first change after it would cost many frames' worth. A quiet
 * stretch saves up at most half a second of the rate for a hard one. The
 * frame that closes the video is given a predicted frame's share less all
 * the stream has run ahead, since no frame after it pays anything back,
 * and none of what it saved: it is there for seeks, not to be looked at.
 *
 * A key frame is what the pictures up to the next one are predicted
 * from, and what it leaves out they pay for again and again: once predicted
 * frames have been coded, a key frame's quantiser is kept between
 * kKeyFinest and kKeyCoarsest steps finer than theirs, whatever its share
 * says; what it spends beyond that share the following frames pay back.
 * Not while the stream is over its rate by more than a key frame's share:
 * then a key frame takes the quantiser its share says.
 *
 * Modes: "smooth" moves the quantiser by at most one step from frame to
 * frame; "sharp" never takes it above 10 (detail before rate).
 */
#ifndef VANTROPEU_PRODUCER_RV40_RATE_CONTROL_H
#define VANTROPEU_PRODUCER_RV40_RATE_CONTROL_H

#include <cstdint>

#include "session_settings.h"

namespace encsession {

class Rv40RateControl {
public:
    // The finest and coarsest quantisers of intra and predicted frames.
    static constexpr int kMinQuantiser = 0;
    static constexpr int kMaxIntraQuantiser = 31;
    static constexpr int kMaxInterQuantiser = 30;
    static constexpr int kSharpMaxQuantiser = 10;
    // An intra frame's share of the rate, in predicted frames.
    static constexpr double kIntraShare = 4.0;
    static constexpr int kMaxInterStep = 2;
    // How far up it moves while the stream is over its rate by more than a
    // key frame's share.
    static constexpr int kMaxInterStepOverRate = 6;
    // How many steps finer than the last predicted frame's a key frame's
    // quantiser is kept, at most and at least.
    static constexpr int kKeyFinest = 5;
    static constexpr int kKeyCoarsest = 2;

    Rv40RateControl() = default;
    // A stream of `bits_per_frame` on average, of pictures of `pixels`,
    // `frames_per_second`, a key frame every `key_frame_distance` frames.
    Rv40RateControl(double bits_per_frame, double pixels, double frames_per_second, int key_frame_distance,
                    VideoMode mode);

    // Before any frame is written: the first key frame is given `bits`
    // beyond its share (the frames after it pay them back).
    void AllowFirstKey(double bits);

    // The bits the next frame of its kind is given.
    double TargetBits(bool intra) const;
    // The quantiser the model gives a frame of its kind for `bits`, within
    // the mode's bounds.
    int QuantiserFor(bool intra, double bits) const;
    // The next frame's quantiser, for its share of the rate.
    int NextQuantiser(bool intra) const { return QuantiserFor(intra, TargetBits(intra)); }
    // The quantiser of the intra frame that closes the video.
    int ClosingQuantiser() const;
    // Learns from a coding of a frame of its kind, kept or not.
    void Learn(bool intra, int quantiser, std::int64_t bits);
    // A frame of its kind written: its bits count against the rate.
    void Spent(bool intra, int quantiser, std::int64_t bits);

    // Whether a coding of an intra frame has been learnt from.
    bool intra_learnt() const { return intra_learnt_; }
    // Bits written beyond the rate so far (below: negative).
    double bits_ahead() const { return bits_ahead_; }

private:
    // The model's quantiser for `bits`, within the mode's bounds and, for a
    // `key` frame, those of key frames.
    int ModelQuantiser(bool intra, double bits, bool key) const;
    // True while the stream is too far over its rate to pay back a key frame
    // finer than its share.
    bool OverRate() const;

    double bits_per_frame_ = 0.0;
    double inter_share_ = 0.0;  // a predicted frame's bits
    double horizon_frames_ = 2.0;
    VideoMode mode_ = VideoMode::kNormal;
    double intra_complexity_ = 0.0;
    double inter_complexity_ = 0.0;
    bool intra_learnt_ = false;
    bool inter_learnt_ = false;
    double bits_ahead_ = 0.0;
    double first_key_allowance_bits_ = 0.0;
    bool spent_any_ = false;
    int last_quantiser_ = -1;
    int last_inter_quantiser_ = -1;
};

}  // namespace encsession

#endif
