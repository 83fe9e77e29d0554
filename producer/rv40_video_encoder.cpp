/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "rv40_video_encoder.h"

#include <algorithm>
#include <string>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include "encoded_stream.h"
#include "realmedia_slices.h"
#include "rv20_encoder.h"
#include "rv40_encoder.h"
#include "video_converter.h"

namespace encsession {

namespace {

constexpr int kLowSearchRange = 8;
constexpr int kMediumSearchRange = 16;
constexpr int kHighSearchRange = 32;

// Slices are cut so that a frame like the last one fills each to at most
// this part of a packet, leaving room for frames that grow.
constexpr std::size_t kSliceFill = realmedia::kMaxVideoPartBytes / 2;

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

int Rv40VideoEncoder::Open(const VideoSettings& video, int index) {
    index_ = index;
    const PictureSize coded = CodedPictureSize(video);
    encoder_ = rv40::Rv40Encoder::Create(coded.width, coded.height);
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
    weigh_every_partition_ = video.complexity == Complexity::kHigh;
    rate_ = Rv40RateControl(static_cast<double>(control.bit_rate) / fps,
                            static_cast<double>(coded.width) * coded.height, fps, key_frame_distance_, video.mode);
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
        settings.time_stamp = time_ms;
        return encoder_->EncodeIntraFrame(source, settings, frame);
    }
    rv40::InterFrameSettings settings;
    settings.quantiser = quantiser;
    settings.slices = slices;
    settings.search_range = search_range_;
    settings.weigh_every_partition = weigh_every_partition_;
    settings.time_stamp = time_ms;
    return encoder_->EncodeInterFrame(source, settings, frame);
}

int Rv40VideoEncoder::EncodePicture(const AVFrame* picture, std::int64_t number, bool key, bool closing,
                                    std::vector<TimedPacket>& packets) {
    if (picture->format != AV_PIX_FMT_YUV420P || picture->width != width_ || picture->height != height_) {
        return Fail(AVERROR(EINVAL), "the rv40 encoder takes YUV 4:2:0 pictures of " + std::to_string(width_) + "x" +
                                         std::to_string(height_) + " only");
    }
    const AVRational time_base{frame_rate_den_, frame_rate_num_};
    const AVRational milliseconds{1, 1000};
    const std::int64_t time_ms = av_rescale_q(number, time_base, milliseconds);
    const int macroblocks = ((width_ + 15) / 16) * ((height_ + 15) / 16);
    const int max_slices = std::min<int>(macroblocks, static_cast<int>(realmedia::kMaxVideoParts));

    bool intra = key || !coded_any_;
    const bool first_intra = intra && !rate_.intra_learnt();
    int quantiser = closing && coded_any_ ? rate_.ClosingQuantiser() : rate_.NextQuantiser(intra);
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
    if (error >= 0 && first_intra) {
        const int measured = rate_.NextQuantiser(true);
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
        error = code();
    }
    if (error < 0) {
        return error;
    }
    rate_.Spent(intra, quantiser, Bits(frame));
    coded_any_ = true;
    if (intra) {
        last_key_number_ = number;
    }
    // The next frame in as many slices as a frame of this one's size fills
    // to kSliceFill each.
    slices_ = std::clamp(static_cast<int>(frame.bytes.size() / kSliceFill + 1), 1, max_slices);

    TimedPacket packet;
    packet.stream = index_;
    packet.time_ms = time_ms;
    packet.end_ms = av_rescale_q(number + 1, time_base, milliseconds);
    packet.key = intra;
    packet.data = realmedia::SlicedFrame(frame.bytes, frame.slice_offsets);
    packets.push_back(std::move(packet));
    return 0;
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
        const std::int64_t number = next_number_++;
        // A key frame where a scene begins (the converter marks those) and
        // once the key-frame distance has passed.
        const bool key = previous->pict_type == AV_PICTURE_TYPE_I || number - last_key_number_ >= key_frame_distance_;
        error = EncodePicture(previous, number, key, false, packets);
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
