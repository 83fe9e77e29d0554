/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "rv20_encoder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

#include "sdk_log.h"
#include "video_converter.h"

namespace encsession {

namespace {

// A quantiser cap that keeps pictures sharp in the "sharp" video mode.
constexpr int kSharpMaxQuantiser = 10;

// The rate-control buffer holds at least this many average frames, so that
// frames can be larger than the average while each fits one packet.
constexpr double kMinFramesPerBuffer = 1.25;
// How far the bits spent may run ahead of the rate before the quantiser is
// pushed up, in seconds at the rate: short enough that any ten seconds of a
// file keep to their audience.
constexpr double kRateToleranceSeconds = 0.5;

// Key frames this often where the rate allows, so that a seek lands
// close before the time asked: with fewer bits to a pixel the encoder is
// at its coarsest quantiser already and each key frame costs rate. Measured
// on 10 s of 320x240 at 25 fps (rv20, natural and synthetic scenes), key
// frames every 2 s rather than 10 s cost 0.04 to 0.4 dB at 0.13 bits a
// pixel (250 kbit/s), and 3 to 13 % over the rate at 0.02 to 0.04
// (30 and 80 kbit/s).
constexpr double kSeekKeyFrameIntervalS = 2.0;
constexpr double kMinBitsPerPixelForSeekKeyFrames = 0.1;

// The coarsest quantiser of the rv20 encoder.
constexpr int kCoarsestQuantiser = 31;

// Whether the encoder coded a packet's picture at its coarsest quantiser,
// as its statistics say (the quality, in lambda units).
bool CodedAtCoarsest(const AVPacket* packet) {
    std::size_t size = 0;
    const std::uint8_t* stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
    if (stats == nullptr || size < 4) {
        return false;
    }
    const auto quality = static_cast<int>(AV_RL32(stats));
    return (quality + FF_QP2LAMBDA / 2) / FF_QP2LAMBDA >= kCoarsestQuantiser;
}

int Fail(int error, const std::string& what) { return FailWith(error, what); }

// libavcodec's rv20 encoder (of the MPEG family) codes a picture where it
// lies when its sides are whole macroblocks and its rows are as far apart
// as those of the pictures it allocates itself; any other it copies first,
// a pass over every pixel. Its own pictures are the coded size with a
// border of this many pixels on every side, from the codec's buffer pool.
constexpr int kMacroblockSide = 16;
constexpr int kEncoderPictureBorder = 16;

// The strides of the pictures the open encoder codes without a copy, as
// its buffer pool lays them out; {0, 0} where it copies every picture.
PictureStrides StridesCodedInPlace(AVCodecContext* codec) {
    if (codec->width % kMacroblockSide != 0 || codec->height % kMacroblockSide != 0) {
        return {};
    }
    AVFrame* probe = av_frame_alloc();
    if (probe == nullptr) {
        return {};
    }
    probe->format = codec->pix_fmt;
    probe->width = codec->width + 2 * kEncoderPictureBorder;
    probe->height = codec->height + 2 * kEncoderPictureBorder;
    PictureStrides strides;
    if (avcodec_default_get_buffer2(codec, probe, 0) >= 0 && probe->linesize[1] == probe->linesize[2]) {
        strides = {probe->linesize[0], probe->linesize[1]};
    }
    av_frame_free(&probe);
    return strides;
}

// Every effort decides each macroblock by its rate and distortion. A block
// that changes from white to black, coded as a prediction from the
// previous frame, has a difference whose DC coefficient reaches 8 x 255,
// while the codec's coefficients hold 127 steps of twice the quantiser:
// below a quantiser of 8 the difference is cut short. The simpler decisions
// do not see that and code such blocks as predictions that keep most of the
// previous picture (a caption's digits, on whole seconds); rate and
// distortion code them on their own. Keeping the quantiser at 8 or above
// would avoid it too, in less time, but costs small pictures and high rates
// their detail. "medium" adds trellis quantisation, "high" also a wider
// motion search and a rate-distortion choice of the coded blocks.
constexpr EncoderOption kLowEffort[] = {{"mbd", "rd"}, {"motion_est", "epzs"}};
constexpr EncoderOption kMediumEffort[] = {{"mbd", "rd"}, {"motion_est", "epzs"}, {"trellis", "1"}};
constexpr EncoderOption kHighEffort[] = {{"mbd", "rd"},     {"motion_est", "epzs"}, {"trellis", "1"},
                                         {"dia_size", "2"}, {"last_pred", "3"},     {"mpv_flags", "+cbp_rd"}};

int ApplyOptions(AVCodecContext* codec, const std::vector<EncoderOption>& options) {
    for (const EncoderOption& option : options) {
        const int error = av_opt_set(codec, option.name, option.value, AV_OPT_SEARCH_CHILDREN);
        if (error < 0) {
            return Fail(error, std::string("cannot set the rv20 encoder's option ") + option.name);
        }
    }
    return 0;
}

}  // namespace

std::vector<EncoderOption> EffortOptions(Complexity complexity) {
    switch (complexity) {
        case Complexity::kLow:
            return {std::begin(kLowEffort), std::end(kLowEffort)};
        case Complexity::kMedium:
            return {std::begin(kMediumEffort), std::end(kMediumEffort)};
        case Complexity::kHigh:
            break;
    }
    return {std::begin(kHighEffort), std::end(kHighEffort)};
}

VideoRateControl RateControlFor(const VideoSettings& video, double fps) {
    constexpr std::int64_t kMaxBufferBits = static_cast<std::int64_t>(kMaxVideoPacketBytes) * 8 * 9 / 10;
    VideoRateControl control;
    control.bit_rate = std::min<std::int64_t>(
        video.bit_rate, static_cast<std::int64_t>(static_cast<double>(kMaxBufferBits) * fps / kMinFramesPerBuffer));
    const double bit_rate = static_cast<double>(control.bit_rate);
    const auto min_buffer_bits = static_cast<std::int64_t>(kMinFramesPerBuffer * bit_rate / fps);
    control.max_rate = control.bit_rate * 3 / 2;
    control.buffer_bits =
        std::clamp(static_cast<std::int64_t>(bit_rate * video.startup_latency_s), min_buffer_bits, kMaxBufferBits);
    control.tolerance_bits =
        static_cast<std::int64_t>(std::max(bit_rate * kRateToleranceSeconds, 2.0 * bit_rate / fps));
    return control;
}

int KeyFrameDistance(const VideoSettings& video, double fps) {
    const PictureSize coded = CodedPictureSize(video);
    const double bits_per_pixel = static_cast<double>(RateControlFor(video, fps).bit_rate) /
                                  (fps * static_cast<double>(coded.width) * coded.height);
    const double interval_s = video.key_frame_interval_s;
    const double seconds =
        bits_per_pixel >= kMinBitsPerPixelForSeekKeyFrames ? std::min(interval_s, kSeekKeyFrameIntervalS) : interval_s;
    return std::max(1, static_cast<int>(std::floor(seconds * fps + 1e-9)));
}

bool IsSupportedFrameSize(int width, int height) {
    if (width < kMinFrameSide || height < kMinFrameSide || width > kMaxFrameSide || height > kMaxFrameSide) {
        return false;
    }
    const int macroblocks = ((CodedSide(width) + 15) / 16) * ((CodedSide(height) + 15) / 16);
    return macroblocks <= kMaxFrameMacroblocks;
}

Rv20Encoder::~Rv20Encoder() { av_frame_free(&last_picture_); }

int Rv20Encoder::Open(const VideoSettings& video, int index) {
    video_settings_ = video;
    video_.index = index;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RV20);
    if (codec == nullptr) {
        return Fail(AVERROR_ENCODER_NOT_FOUND, "no rv20 encoder");
    }
    video_.codec = avcodec_alloc_context3(codec);
    video_.packet = av_packet_alloc();  // pictures come from the VideoConverter
    if (video_.codec == nullptr || video_.packet == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate the video stream");
    }
    AVCodecContext* c = video_.codec;
    output_fps_ = CodedFrameRate(video);
    const AVRational rate = av_d2q(output_fps_, 65535);
    const PictureSize coded = CodedPictureSize(video);
    c->width = coded.width;
    c->height = coded.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    c->max_b_frames = 0;
    // A key frame at least once an interval (the encoder counts from the
    // last key frame, also one it was asked for), and at every scene change
    // (WriteVideoPicture asks for those; the encoder's own measure of scene
    // changes is off).
    const VideoRateControl rate_control = RateControlFor(video, output_fps_);
    c->gop_size = KeyFrameDistance(video, output_fps_);
    av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    c->bit_rate = rate_control.bit_rate;
    c->rc_max_rate = rate_control.max_rate;
    c->rc_buffer_size = static_cast<int>(rate_control.buffer_bits);
    c->bit_rate_tolerance = static_cast<int>(rate_control.tolerance_bits);

    switch (video.mode) {
        case VideoMode::kNormal:
            break;
        case VideoMode::kSmooth:
            // The quantiser moves by at most one step from frame to frame: the
            // picture quality stays steady through motion.
            c->max_qdiff = 1;
            break;
        case VideoMode::kSharp:
            // The quantiser never rises above the cap: detail stays, at the
            // cost of the rate in hard scenes.
            c->qmax = kSharpMaxQuantiser;
            break;
    }
    // Frames are skipped to hold the rate, except where detail was chosen
    // over it (video_rate_guard.h).
    rate_guard_ = VideoRateGuard::For(video, static_cast<double>(rate_control.bit_rate), output_fps_,
                                      static_cast<double>(rate_control.tolerance_bits));
    int error = ApplyOptions(c, EffortOptions(video.complexity));
    if (error < 0) {
        return error;
    }
    error = avcodec_open2(c, codec, nullptr);
    if (error < 0) {
        return Fail(error, "cannot open the rv20 encoder");
    }
    in_place_strides_ = StridesCodedInPlace(c);
    frame_rate_num_ = rate.num;
    frame_rate_den_ = rate.den;
    return 0;
}

realmedia::StreamProperties Rv20Encoder::Properties() const {
    return realmedia::VideoStreamProperties(realmedia::kRv20Codec, static_cast<int>(video_.codec->bit_rate),
                                            video_.codec->width, video_.codec->height, frame_rate_num_,
                                            frame_rate_den_);
}

int Rv20Encoder::Encode(AVFrame* frame, std::vector<TimedPacket>& packets) {
    int error = avcodec_send_frame(video_.codec, frame);
    if (error < 0) {
        return Fail(error, "cannot encode a frame");
    }
    for (;;) {
        error = avcodec_receive_packet(video_.codec, video_.packet);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
            return 0;
        }
        if (error < 0) {
            return Fail(error, "cannot encode a frame");
        }
        AcceptVideoPacket(packets);
    }
}

void Rv20Encoder::AcceptVideoPacket(std::vector<TimedPacket>& packets) {
    if (video_.packet->flags & AV_PKT_FLAG_KEY) {
        last_key_pts_ = video_.packet->pts;
    }
    rate_guard_.Spent(static_cast<std::int64_t>(video_.packet->size) * 8, CodedAtCoarsest(video_.packet));
    // A video packet lasts one frame, one tick of the time base.
    packets.push_back(Timed(video_, 1));
    av_packet_unref(video_.packet);
}

int Rv20Encoder::EncodeAttempt(AVFrame* attempt) {
    // The encoder wants every coding later than the one before; the packet
    // keeps the picture's own time.
    const std::int64_t pts = attempt->pts;
    attempt->pts = encoder_pts_++;
    int error = avcodec_send_frame(video_.codec, attempt);
    attempt->pts = pts;
    if (error < 0) {
        return Fail(error, "cannot encode a frame");
    }
    // Without B-frames the encoder gives each picture's packet at once.
    error = avcodec_receive_packet(video_.codec, video_.packet);
    if (error == AVERROR(EAGAIN)) {
        return 0;
    }
    if (error < 0) {
        return Fail(error, "cannot encode a frame");
    }
    video_.packet->pts = pts;
    video_.packet->dts = pts;
    return 0;
}

int Rv20Encoder::EncodeWhole(AVFrame* picture, std::vector<TimedPacket>& packets) {
    AVFrame* attempt = softener_.AtLevel(picture, softening_.level());
    if (attempt == nullptr) {
        return AVERROR(ENOMEM);
    }
    int error = EncodeAttempt(attempt);
    // The encoder now holds a picture coded too large as its reference:
    // what is written next codes without it, as a key frame, softer until
    // it fits.
    const int first_bytes = video_.packet->size;
    while (error >= 0 && video_.packet->size > kMaxDecodableVideoFrameBytes && !softening_.softest()) {
        av_packet_unref(video_.packet);
        softening_.Soften();
        attempt = softener_.AtLevel(picture, softening_.level());
        if (attempt == nullptr) {
            return AVERROR(ENOMEM);
        }
        attempt->pict_type = AV_PICTURE_TYPE_I;
        error = EncodeAttempt(attempt);
        if (error >= 0 && video_.packet->size <= kMaxDecodableVideoFrameBytes) {
            sdk_log::Info("video frame " + std::to_string(picture->pts) + " of " + std::to_string(first_bytes) +
                          " bytes, more than a decoder reads of one picture: written as a key frame of " +
                          std::to_string(video_.packet->size) + " bytes at 1/" + std::to_string(softening_.factor()) +
                          " of its detail");
        }
    }
    if (error < 0 || video_.packet->size == 0) {
        return error;
    }
    if (video_.packet->size <= kMaxDecodableVideoFrameBytes) {
        const bool roomy = video_.packet->size <= kMaxDecodableVideoFrameBytes / 2 && !CodedAtCoarsest(video_.packet) &&
                           !rate_guard_.ahead();
        AcceptVideoPacket(packets);
        if (rate_guard_.over_rate()) {
            // Even the coarsest quantiser does not hold the rate past the
            // tolerance: a level softer only once a picture after the first
            // at this level ran over too (the first pays for the change of
            // picture); the guard skips frames in the meantime.
            softening_.Written(false);
            if (!softening_.softest() && softening_.frames_at_level() > 1) softening_.Soften();
            return 0;
        }
        // Pictures that fit with room to spare, below the coarsest
        // quantiser and within the rate, for a while get their detail back
        // a step at a time.
        softening_.Written(roomy);
        return 0;
    }
    key_frame_due_ = true;
    if (!rate_guard_.previous_skipped()) {
        av_packet_unref(video_.packet);
        rate_guard_.LeftOut();
        sdk_log::Info("video frame " + std::to_string(picture->pts) +
                      " left out: no coding of it fits what a decoder reads of one picture");
        return 0;
    }
    // Never two frames in a row: the softest coding is written, which
    // readers over libavcodec show only in part.
    sdk_log::Info("video frame " + std::to_string(picture->pts) + " of " + std::to_string(video_.packet->size) +
                  " bytes at its softest: more than libavcodec decodes of one picture");
    AcceptVideoPacket(packets);
    return 0;
}

int Rv20Encoder::WritePicture(AVFrame* picture, std::vector<TimedPacket>& packets) {
    if (video_.codec == nullptr) {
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
    const int error = previous != nullptr ? EncodePicture(previous, false, packets) : 0;
    av_frame_free(&previous);
    return error;
}

int Rv20Encoder::EncodePicture(AVFrame* picture, bool closing, std::vector<TimedPacket>& packets) {
    picture->pts = video_.next_pts++;
    if (!closing && rate_guard_.SkipNext()) {
        // Its time passes without it; had it begun a scene, the next frame
        // is the key frame.
        key_frame_due_ = key_frame_due_ || picture->pict_type == AV_PICTURE_TYPE_I;
        return 0;
    }
    // A key frame where a scene begins (the converter marks those), also
    // where the frame skipped began one; and once the key-frame distance
    // has passed in time, which frames skipped make longer than the
    // encoder's count of the frames it was given.
    if (picture->pts - last_key_pts_ >= video_.codec->gop_size) {
        key_frame_due_ = true;
    }
    if (key_frame_due_) {
        picture->pict_type = AV_PICTURE_TYPE_I;
    }
    key_frame_due_ = false;
    return EncodeWhole(picture, packets);
}

int Rv20Encoder::Finish(std::vector<TimedPacket>& packets) {
    if (video_.codec == nullptr || finished_) {
        return 0;
    }
    finished_ = true;
    int error = 0;
    if (last_picture_ != nullptr) {
        // A key frame closes the video: a seek to any time before its end
        // then has a key frame on either side in the index, which is what
        // readers that seek by searching the file need.
        last_picture_->pict_type = AV_PICTURE_TYPE_I;
        error = EncodePicture(last_picture_, true, packets);
        av_frame_free(&last_picture_);
    }
    if (error >= 0) {
        error = Encode(nullptr, packets);
    }
    return error;
}

}  // namespace encsession
