/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "rv40_video_encoder.h"

#include <algorithm>
#include <string>
#include <utility>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include "encoded_stream.h"
#include "picture_stillness.h"
#include "realmedia_slices.h"
#include "rv20_encoder.h"
#include "rv40_encoder.h"
#include "sdk_log.h"
#include "video_converter.h"

namespace encsession {

namespace {

constexpr int kLowSearchRange = 8;
constexpr int kMediumSearchRange = 16;
constexpr int kHighSearchRange = 32;
constexpr int kFewIntraModeTrials = 3;

// Slices are cut so that a frame like the last one fills each to at most
// this part of a packet, leaving room for frames that grow.
constexpr std::size_t kSliceFill = realmedia::kMaxVideoPartBytes / 2;

// An intra frame that took more than this many times its share is coded
// again at the quantiser its own measure gives.
constexpr double kIntraMissFactor = 2.0;
// The closing key frame is the picture a player keeps showing at the end:
// softened only where it alone would take the file more than this share of
// its budget over the rate.
constexpr double kClosingFileShare = 0.05;
// A frame at the coarsest quantiser that took at most this part of its
// share leaves room for more detail.
constexpr double kRoomyShare = 0.5;
// The guard skips frames this many seconds of the rate before the stream
// reaches its tolerance (at most half of it), so that where its skips hold
// the stream, pictures that softening does not serve are not softened and
// the stream still keeps within what a player buffers.
constexpr double kSkipReserveSeconds = 0.5;
// The first key frame is what a still picture (a desktop) lives off for as
// long as it stays: it is given up to this many seconds of the rate beyond
// its share, as much of it as the next picture keeps of it (grain and
// motion keep little of a key frame's detail, and the predicted frames
// that pay the bits back would lose more than it gains).
constexpr double kFirstKeyAllowanceSeconds = 0.5;

int Fail(int error, const std::string& what) { return FailWith(error, what); }

std::size_t LargestSlice(const rv40::EncodedFrame& frame) {
    std::size_t largest = 0;
    for (std::size_t i = 0; i < frame.slice_offsets.size(); ++i) {
        const std::size_t end = i + 1 < frame.slice_offsets.size() ? frame.slice_offsets[i + 1] : frame.bytes.size();
        largest = std::max<std::size_t>(largest, end - frame.slice_offsets[i]);
    }
    return largest;
}

std::int64_t Bits(const rv40::EncodedFrame& frame) { return static_cast<std::int64_t>(frame.bytes.size()) * 8; }

}  // namespace

int Rv40SearchRange(Complexity complexity) {
    switch (complexity) {
        case Complexity::kLow:
            return kLowSearchRange;
        case Complexity::kMedium:
            return kMediumSearchRange;
        case Complexity::kHigh:
            break;
    }
    return kHighSearchRange;
}

Rv40VideoEncoder::Rv40VideoEncoder() = default;

Rv40VideoEncoder::~Rv40VideoEncoder() { av_frame_free(&last_picture_); }

namespace {

// Low complexity searches partitions too where the whole macroblock leaves
// luma to code: on screen content that saves a tenth to a fifth of a P
// frame's bits for a few hundredths of its time.
rv40::InterSearchEffort Rv40Effort(Complexity complexity) {
    switch (complexity) {
        case Complexity::kLow:
        case Complexity::kMedium:
            return rv40::InterSearchEffort::kLikely;
        case Complexity::kHigh:
            break;
    }
    return rv40::InterSearchEffort::kAll;
}

}  // namespace

int Rv40Threads(int width, int height, unsigned cores) {
    // Each slice a thread's, of two rows and 256 macroblocks at least:
    // smaller slices cost more bits than the time they save (a small
    // picture codes in a few milliseconds on one thread).
    constexpr int kLeastSliceMacroblocks = 256;
    const int rows = (height + 15) / 16;
    const int macroblocks = (width + 15) / 16 * rows;
    const int most = std::max(1, std::min(rows / 2, macroblocks / kLeastSliceMacroblocks));
    return std::clamp(static_cast<int>(std::min(cores, 64u)), 1, most);
}

int Rv40VideoEncoder::Open(const VideoSettings& video, int index) {
    index_ = index;
    const PictureSize coded = CodedPictureSize(video);
    // The processors this process may run on, as the scheduler allows it.
    threads_ = Rv40Threads(coded.width, coded.height, static_cast<unsigned>(std::max(av_cpu_count(), 0)));
    encoder_ = rv40::Rv40Encoder::Create(coded.width, coded.height, threads_);
    if (!encoder_) {
        return Fail(AVERROR(EINVAL), "the rv40 encoder takes no pictures of " + std::to_string(coded.width) + "x" +
                                         std::to_string(coded.height));
    }
    width_ = coded.width;
    height_ = coded.height;
    const double fps = CodedFrameRate(video);
    const AVRational rate = av_d2q(fps, 65535);
    frame_rate_num_ = rate.num;
    frame_rate_den_ = rate.den;
    const VideoRateControl control = RateControlFor(video, fps);
    bit_rate_ = control.bit_rate;
    key_frame_distance_ = KeyFrameDistance(video, fps);
    search_range_ = Rv40SearchRange(video.complexity);
    effort_ = static_cast<int>(Rv40Effort(video.complexity));
    slices_ = threads_;
    weigh_every_partition_ = video.complexity == Complexity::kHigh;
    // Below high complexity each 4x4 block codes in full only its few
    // likeliest modes, which gain most of what coding them all gains for
    // a quarter more time per intra frame instead of more than twice it.
    intra_mode_trials_ = video.complexity == Complexity::kHigh ? rv40::kAllIntraModeTrials : kFewIntraModeTrials;
    const VideoRateGuard buffer_guard = VideoRateGuard::For(video, static_cast<double>(control.bit_rate), fps,
                                                            static_cast<double>(control.tolerance_bits));
    skip_reserve_bits_ =
        std::min(kSkipReserveSeconds * static_cast<double>(control.bit_rate), buffer_guard.tolerance_bits() / 2);
    rate_guard_ = buffer_guard.holds_rate() ? VideoRateGuard(static_cast<double>(control.bit_rate) / fps,
                                                             buffer_guard.tolerance_bits() - skip_reserve_bits_)
                                            : buffer_guard;
    rate_ = Rv40RateControl(static_cast<double>(control.bit_rate) / fps,
                            static_cast<double>(coded.width) * coded.height, fps, key_frame_distance_, video.mode);
    // Within half of what the guard lets the stream run ahead, so that a
    // small buffer (which a first key frame at its share may fill) is left
    // to the frames after it.
    first_key_allowance_bits_ = buffer_guard.holds_rate()
                                    ? std::clamp(rate_guard_.tolerance_bits() / 2 - rate_.TargetBits(true), 0.0,
                                                 kFirstKeyAllowanceSeconds * static_cast<double>(control.bit_rate))
                                    : 0.0;
    softens_ = video.mode != VideoMode::kSharp;
    if (video.mode == VideoMode::kSharp) {
        coarsest_intra_ = std::min(coarsest_intra_, Rv40RateControl::kSharpMaxQuantiser);
        coarsest_inter_ = std::min(coarsest_inter_, Rv40RateControl::kSharpMaxQuantiser);
    }
    return 0;
}

realmedia::StreamProperties Rv40VideoEncoder::Properties() const {
    return realmedia::VideoStreamProperties(realmedia::kRv40Codec, static_cast<int>(bit_rate_), width_, height_,
                                            frame_rate_num_, frame_rate_den_);
}

bool Rv40VideoEncoder::Code(const AVFrame* picture, bool intra, int quantiser, int slices, int time_ms,
                            rv40::EncodedFrame* frame) {
    rv40::SourcePicture source;
    for (int plane = 0; plane < 3; ++plane) {
        source.planes[plane] = picture->data[plane];
        source.strides[plane] = picture->linesize[plane];
    }
    if (intra) {
        rv40::IntraFrameSettings settings;
        settings.quantiser = quantiser;
        settings.slices = slices;
        settings.intra_mode_trials = intra_mode_trials_;
        settings.time_stamp = time_ms;
        return encoder_->EncodeIntraFrame(source, settings, frame);
    }
    rv40::InterFrameSettings settings;
    settings.quantiser = quantiser;
    settings.slices = slices;
    settings.search_range = search_range_;
    settings.effort = static_cast<rv40::InterSearchEffort>(effort_);
    settings.weigh_every_partition = weigh_every_partition_;
    settings.intra_mode_trials = intra_mode_trials_;
    settings.time_stamp = time_ms;
    return encoder_->EncodeInterFrame(source, settings, frame);
}

int Rv40VideoEncoder::EncodePicture(AVFrame* original, std::int64_t number, bool key, bool closing,
                                    std::vector<TimedPacket>& packets) {
    if (original->format != AV_PIX_FMT_YUV420P || original->width != width_ || original->height != height_) {
        return Fail(AVERROR(EINVAL), "the rv40 encoder takes YUV 4:2:0 pictures of " + std::to_string(width_) + "x" +
                                         std::to_string(height_) + " only");
    }
    // The picture the encoder codes: softened where the rate calls for it.
    AVFrame* picture = softener_.AtLevel(original, softening_.level());
    if (picture == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot soften frame " + std::to_string(number));
    }
    const AVRational time_base{frame_rate_den_, frame_rate_num_};
    const AVRational milliseconds{1, 1000};
    const std::int64_t time_ms = av_rescale_q(number, time_base, milliseconds);
    const int macroblocks = ((width_ + 15) / 16) * ((height_ + 15) / 16);
    const int max_slices = std::min<int>(macroblocks, static_cast<int>(realmedia::kMaxVideoParts));

    bool intra = key || !coded_any_;
    const bool first_intra = intra && !rate_.intra_learnt();
    const bool closes = closing && coded_any_;
    int quantiser = closes ? rate_.ClosingQuantiser() : rate_.NextQuantiser(intra);
    // The closing frame is given a predicted frame's share.
    double target_bits = rate_.TargetBits(intra && !closes);
    rv40::EncodedFrame frame;
    const auto code = [&]() {
        frame = rv40::EncodedFrame();
        if (!Code(picture, intra, quantiser, slices_, static_cast<int>(time_ms), &frame)) {
            return Fail(AVERROR(EINVAL), "the rv40 encoder refused frame " + std::to_string(number));
        }
        rate_.Learn(intra, quantiser, Bits(frame));
        return 0;
    };
    int error = code();
    // The first intra frame's quantiser came from a guess: coded again at
    // the one its own measure gives where that differs.
    // Later intra frames take theirs from the intra frames before, which may
    // have been other pictures by far (a blank page, then a page of text):
    // one that took more than twice its share is coded again the same way.
    if (error >= 0 && intra && (first_intra || static_cast<double>(Bits(frame)) > kIntraMissFactor * target_bits)) {
        const int measured = closes ? rate_.ClosingQuantiser() : rate_.NextQuantiser(true);
        if (measured != quantiser) {
            quantiser = measured;
            error = code();
        }
    }
    // A slice larger than a packet: the frame again as a key frame in more
    // slices (an intra frame codes without the reference the last coding
    // replaced).
    while (error >= 0 && LargestSlice(frame) > realmedia::kMaxVideoPartBytes) {
        if (slices_ >= max_slices) {
            return Fail(AVERROR(EINVAL),
                        "frame " + std::to_string(number) + " does not fit " + std::to_string(max_slices) + " packets");
        }
        const auto needed = static_cast<int>(frame.bytes.size() / kSliceFill + 1);
        slices_ = std::clamp(std::max(slices_ * 2, needed), 1, max_slices);
        intra = true;
        quantiser = rate_.NextQuantiser(true);
        target_bits = rate_.TargetBits(true);
        error = code();
    }
    // An intra frame that the coarsest quantiser does not bring within its
    // share (a page of text coded whole): coded again from a softer copy, a
    // level at a time, which the pictures after it keep until they fit with
    // room to spare. Never the first (the start-up latency pays for it), and
    // the closing one only where it alone would take the file well over.
    while (error >= 0 && softens_ && intra && quantiser >= coarsest_intra_ && coded_any_ &&
           static_cast<double>(Bits(frame)) > target_bits &&
           (!closes || static_cast<double>(Bits(frame)) > kClosingFileShare * FileBudgetBits(number + 1)) &&
           !softening_.softest()) {
        softening_.Soften();
        picture = softener_.AtLevel(original, softening_.level());
        if (picture == nullptr) {
            return Fail(AVERROR(ENOMEM), "cannot soften frame " + std::to_string(number));
        }
        quantiser = closes ? rate_.ClosingQuantiser() : rate_.NextQuantiser(true);
        error = code();
    }
    if (error < 0) {
        return error;
    }
    rate_.Spent(intra, quantiser, Bits(frame));
    Written(original, intra, quantiser, target_bits, Bits(frame));
    coded_any_ = true;
    if (intra) {
        last_key_number_ = number;
    }
    // The next frame in as many slices as a frame of this one's size fills
    // to kSliceFill each.
    slices_ = std::clamp(std::max(static_cast<int>(frame.bytes.size() / kSliceFill + 1), threads_), 1, max_slices);

    TimedPacket packet;
    packet.stream = index_;
    packet.time_ms = time_ms;
    packet.end_ms = av_rescale_q(number + 1, time_base, milliseconds);
    packet.key = intra;
    packet.data = realmedia::SlicedFrame(frame.bytes, frame.slice_offsets);
    packets.push_back(std::move(packet));
    return 0;
}

double Rv40VideoEncoder::FileBudgetBits(std::int64_t frames) const {
    return static_cast<double>(bit_rate_) * static_cast<double>(frames) * frame_rate_den_ / frame_rate_num_;
}

bool Rv40VideoEncoder::SofteningServes(AVFrame* original) {
    const double beyond = rate_guard_.ahead_bits() - rate_guard_.tolerance_bits();
    return beyond > skip_reserve_bits_ || SofteningPays(original, softening_.level() + 1);
}

bool Rv40VideoEncoder::SofteningPays(AVFrame* original, std::size_t level) {
    const AVFrame* softened = softener_.AtLevel(original, level);
    return softened != nullptr &&
           LumaSquaredError(original, softened->data[0], softened->linesize[0]) <
               LumaSquaredError(original, encoder_->reconstructed(0), encoder_->reconstructed_stride(0));
}

void Rv40VideoEncoder::Written(AVFrame* original, bool intra, int quantiser, double target_bits, std::int64_t bits) {
    last_intra_ = intra;
    last_quantiser_ = quantiser;
    // Over its share at the coarsest quantiser: the quantiser alone will not
    // bring the stream back to its rate.
    const bool at_coarsest = quantiser >= (intra ? coarsest_intra_ : coarsest_inter_);
    rate_guard_.Spent(bits, at_coarsest && static_cast<double>(bits) > target_bits);
    // Softer pictures only once the stream runs over by more than the
    // tolerance: a page of text loses its words to softening, and the rate
    // control pays back what is within it. A level softer only once a
    // picture after the first at this level ran over too (the first pays
    // for the change of picture), and, while the guard's skips hold the
    // stream near its tolerance, only where the softer copy is nearer the
    // picture than what the coarsest quantiser made of it: fine noise-like
    // detail softened is lost whole, and the frames the guard skips (counted
    // and reported) cost the viewer less.
    if (rate_guard_.over_rate()) {
        softening_.Written(false);
        if (!softening_.softest() && softening_.frames_at_level() > 1 && SofteningServes(original)) {
            softening_.Soften();
            sdk_log::Info("rv40 frames over the rate at the coarsest quantiser: the next pictures at 1/" +
                          std::to_string(softening_.factor()) + " of their detail");
        }
        return;
    }
    // Within the rate, and below the coarsest quantiser or well within its
    // share (a softened picture may take the coarsest and few bits), for a
    // while: detail comes back a level at a time.
    softening_.Written((!at_coarsest || static_cast<double>(bits) <= target_bits * kRoomyShare) &&
                       !rate_guard_.ahead());
}

int Rv40VideoEncoder::WriteOrSkip(AVFrame* picture, std::int64_t number, std::vector<TimedPacket>& packets) {
    const bool scene = picture->pict_type == AV_PICTURE_TYPE_I;
    if (rate_guard_.SkipNext()) {
        // Its time passes without bits; had it begun a scene, the next
        // frame is the key frame.
        key_frame_due_ = key_frame_due_ || scene;
        rate_.Spent(last_intra_, last_quantiser_, 0);
        return 0;
    }
    // A key frame where a scene begins (the converter marks those), also
    // where a frame skipped began one, and once the key-frame distance has
    // passed.
    const bool key = scene || key_frame_due_ || number - last_key_number_ >= key_frame_distance_;
    key_frame_due_ = false;
    return EncodePicture(picture, number, key, false, packets);
}

int Rv40VideoEncoder::WritePicture(AVFrame* picture, std::vector<TimedPacket>& packets) {
    if (!encoder_ || finished_) {
        return AVERROR(EINVAL);
    }
    // Each picture is coded once the next one has come, so that the last
    // one, coded at Finish, can close the file as a key frame.
    AVFrame* previous = last_picture_;
    last_picture_ = av_frame_clone(picture);
    if (last_picture_ == nullptr) {
        last_picture_ = previous;
        return Fail(AVERROR(ENOMEM), "cannot hold a picture");
    }
    int error = 0;
    if (previous != nullptr) {
        if (next_number_ == 0) {
            rate_.AllowFirstKey(first_key_allowance_bits_ * StillShare(previous, picture));
        }
        error = WriteOrSkip(previous, next_number_++, packets);
    }
    av_frame_free(&previous);
    return error;
}

int Rv40VideoEncoder::Finish(std::vector<TimedPacket>& packets) {
    if (!encoder_ || finished_) {
        return 0;
    }
    finished_ = true;
    int error = 0;
    if (last_picture_ != nullptr) {
        // A key frame closes the video: a seek to any time before its end
        // then has a key frame on either side in the index.
        error = EncodePicture(last_picture_, next_number_++, true, true, packets);
        av_frame_free(&last_picture_);
    }
    return error;
}

}  // namespace encsession
