#include "realmedia_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "realmedia_codecs.h"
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

// How far pictures are softened (picture_softener.h) at each level above
// none: a picture coded larger than a decoder reads of one is coded again a
// level softer, and later pictures stay at that level until they have fit
// with room to spare for kFramesBeforeSharpening frames, then are sharpened
// a level. A quarter of the detail across and down keeps a picture's
// shapes; a thirty-second fits any picture within two packets.
constexpr int kSofteningFactors[] = {2, 4, 8, 16, 32};
constexpr std::size_t kSofteningLevels = std::size(kSofteningFactors);
constexpr int kFramesBeforeSharpening = 15;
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

int Fail(int error, const std::string& what) {
    sdk_log::Error(what + ": " + sdk_log::ErrorText(error));
    return error;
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

int EncodedSampleRate(int input_rate) {
    switch (input_rate) {
        case 11025:
        case 22050:
        case 44100:
        case 88200:
            return 44100;
        case 8000:
        case 16000:
        case 32000:
            return 32000;
        case 12000:
        case 24000:
        case 48000:
        case 96000:
            return 48000;
        default:
            return 0;
    }
}

RealMediaWriter::~RealMediaWriter() { Release(); }

int RealMediaWriter::Open(const SessionSettings& settings) {
    int error = avformat_alloc_output_context2(&format_, nullptr, "rm", settings.filename.c_str());
    if (error < 0 || format_ == nullptr) {
        format_ = nullptr;
        return Fail(error < 0 ? error : AVERROR_MUXER_NOT_FOUND, "cannot set up the RealMedia muxer");
    }
    if (settings.video) {
        error = AddVideoStream(*settings.video);
        if (error < 0) {
            return error;
        }
    }
    if (settings.audio) {
        error = AddAudioStream(*settings.audio);
        if (error < 0) {
            return error;
        }
    }
    return OpenFile(settings.filename);
}

int RealMediaWriter::AddVideoStream(const VideoSettings& video) {
    video_settings_ = video;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RV20);
    if (codec == nullptr) {
        return Fail(AVERROR_ENCODER_NOT_FOUND, "no rv20 encoder");
    }
    video_.stream = avformat_new_stream(format_, nullptr);
    video_.codec = avcodec_alloc_context3(codec);
    video_.packet = av_packet_alloc();  // pictures come from the VideoConverter
    if (video_.stream == nullptr || video_.codec == nullptr || video_.packet == nullptr) {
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
    // over it. The stream may run ahead of the rate by what a player of the
    // audience buffers before it starts (the start-up latency), or by the
    // encoder's own tolerance where that is more.
    if (video.mode != VideoMode::kSharp) {
        const double ahead_bits = std::max(static_cast<double>(rate_control.tolerance_bits),
                                           static_cast<double>(rate_control.bit_rate) * video.startup_latency_s);
        rate_guard_ = VideoRateGuard(static_cast<double>(rate_control.bit_rate) / output_fps_, ahead_bits);
    }
    int error = ApplyOptions(c, EffortOptions(video.complexity));
    if (error < 0) {
        return error;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    error = avcodec_open2(c, codec, nullptr);
    if (error < 0) {
        return Fail(error, "cannot open the rv20 encoder");
    }
    video_.stream->time_base = c->time_base;
    video_.stream->avg_frame_rate = rate;
    error = avcodec_parameters_from_context(video_.stream->codecpar, c);
    if (error < 0) {
        return Fail(error, "cannot describe the video stream");
    }

    return 0;
}

int RealMediaWriter::AddAudioStream(const AudioSettings& audio) {
    audio_settings_ = audio;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (codec == nullptr) {
        return Fail(AVERROR_ENCODER_NOT_FOUND, "no ac3 encoder");
    }
    audio_.stream = avformat_new_stream(format_, nullptr);
    audio_.codec = avcodec_alloc_context3(codec);
    audio_.frame = av_frame_alloc();
    audio_.packet = av_packet_alloc();
    if (audio_.stream == nullptr || audio_.codec == nullptr || audio_.frame == nullptr || audio_.packet == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate the audio stream");
    }
    AVCodecContext* c = audio_.codec;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = EncodedSampleRate(audio.sample_rate);
    av_channel_layout_default(&c->ch_layout, audio.channels);
    c->bit_rate = audio.bit_rate;
    c->time_base = AVRational{1, c->sample_rate};
    if (audio.mode == AudioMode::kVoice) {
        // Speech needs no more than this bandwidth; the bits go to it.
        c->cutoff = 7000;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int error = avcodec_open2(c, codec, nullptr);
    if (error < 0) {
        return Fail(error, "cannot open the ac3 encoder");
    }
    audio_.stream->time_base = c->time_base;
    error = avcodec_parameters_from_context(audio_.stream->codecpar, c);
    if (error < 0) {
        return Fail(error, "cannot describe the audio stream");
    }

    audio_.frame->format = c->sample_fmt;
    audio_.frame->nb_samples = c->frame_size;
    audio_.frame->sample_rate = c->sample_rate;
    error = av_channel_layout_copy(&audio_.frame->ch_layout, &c->ch_layout);
    if (error >= 0) {
        error = av_frame_get_buffer(audio_.frame, 0);
    }
    if (error < 0) {
        return Fail(error, "cannot allocate the audio frame");
    }

    AVChannelLayout input_layout;
    av_channel_layout_default(&input_layout, audio.channels);
    error = swr_alloc_set_opts2(&resampler_, &c->ch_layout, c->sample_fmt, c->sample_rate, &input_layout,
                                AV_SAMPLE_FMT_S16, audio.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input_layout);
    if (error >= 0) {
        error = swr_init(resampler_);
    }
    if (error < 0) {
        return Fail(error, "cannot set up the PCM to float conversion");
    }
    audio_fifo_ = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4);
    if (audio_fifo_ == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate the audio queue");
    }
    limiter_.Open(c->ch_layout.nb_channels, c->sample_rate, audio.gain_db);
    return 0;
}

int RealMediaWriter::OpenFile(const std::string& filename) {
    // The streams in the order of their numbers in the file.
    std::vector<realmedia::StreamProperties> streams(format_->nb_streams);
    for (const OutputStream* output : {&video_, &audio_}) {
        if (output->stream == nullptr) {
            continue;
        }
        realmedia::StreamProperties& properties = streams[static_cast<std::size_t>(output->stream->index)];
        const AVCodecContext* c = output->codec;
        properties.video = output == &video_;
        properties.codec = properties.video ? &realmedia::kRv20Codec : &realmedia::kAc3Codec;
        properties.coded_bit_rate = static_cast<int>(c->bit_rate);
        properties.width = c->width;
        properties.height = c->height;
        properties.frame_rate_num = output->stream->avg_frame_rate.num;
        properties.frame_rate_den = output->stream->avg_frame_rate.den;
        properties.sample_rate = c->sample_rate;
        properties.channels = c->ch_layout.nb_channels;
        properties.frame_samples = c->frame_size;
    }
    interleaver_ = PacketInterleaver(streams.size());
    // Always a local file, whatever its name looks like.
    const int error = file_.Open(filename);
    if (error == kFileInUse) {
        sdk_log::Error(filename + " is being written by another job");
        return error;
    }
    if (error < 0) {
        sdk_log::Error("cannot open " + filename + ": " + sdk_log::ErrorText(error));
        return error;
    }
    return muxer_.Open(file_, streams);
}

TimedPacket RealMediaWriter::Timed(const OutputStream& output) const {
    const AVRational milliseconds{1, 1000};
    const AVPacket* packet = output.packet;
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : 0;
    // A video packet lasts one frame (one tick of the encoder's time base),
    // an audio packet one encoder frame, unless the encoder says otherwise.
    const std::int64_t duration = packet->duration > 0 ? packet->duration
                                  : &output == &video_ ? 1
                                                       : output.codec->frame_size;
    TimedPacket held;
    held.stream = output.stream->index;
    held.time_ms = std::max<std::int64_t>(0, av_rescale_q(pts, output.codec->time_base, milliseconds));
    held.end_ms =
        std::max<std::int64_t>(held.time_ms, av_rescale_q(pts + duration, output.codec->time_base, milliseconds));
    held.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    held.data.assign(packet->data, packet->data + packet->size);
    return held;
}

void RealMediaWriter::HoldPackets(std::vector<TimedPacket>& packets) {
    for (TimedPacket& packet : packets) {
        interleaver_.Push(std::move(packet));
    }
    packets.clear();
}

int RealMediaWriter::WriteInOrder(bool await_video, bool await_audio) {
    AwaitedStreams awaited(static_cast<std::size_t>(format_->nb_streams), false);
    if (video_.stream != nullptr) {
        awaited[static_cast<std::size_t>(video_.stream->index)] = await_video;
    }
    if (audio_.stream != nullptr) {
        awaited[static_cast<std::size_t>(audio_.stream->index)] = await_audio;
    }
    while (std::optional<TimedPacket> packet = interleaver_.Next(awaited)) {
        const int error = muxer_.Write(*packet);
        if (error < 0) {
            return error;
        }
    }
    return 0;
}

int RealMediaWriter::Encode(OutputStream& output, AVFrame* frame, std::vector<TimedPacket>& packets) {
    int error = avcodec_send_frame(output.codec, frame);
    if (error < 0) {
        return Fail(error, "cannot encode a frame");
    }
    for (;;) {
        error = avcodec_receive_packet(output.codec, output.packet);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
            return 0;
        }
        if (error < 0) {
            return Fail(error, "cannot encode a frame");
        }
        if (&output == &video_) {
            AcceptVideoPacket(packets);
            continue;
        }
        packets.push_back(Timed(output));
        av_packet_unref(output.packet);
    }
}

void RealMediaWriter::AcceptVideoPacket(std::vector<TimedPacket>& packets) {
    if (video_.packet->flags & AV_PKT_FLAG_KEY) {
        last_key_pts_ = video_.packet->pts;
    }
    rate_guard_.Spent(static_cast<std::int64_t>(video_.packet->size) * 8, CodedAtCoarsest(video_.packet));
    packets.push_back(Timed(video_));
    av_packet_unref(video_.packet);
}

int RealMediaWriter::EncodeAttempt(AVFrame* attempt) {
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

AVFrame* RealMediaWriter::Softened(AVFrame* picture, std::size_t level) {
    return level == 0 ? picture : softener_.Soften(picture, kSofteningFactors[level - 1]);
}

int RealMediaWriter::EncodeWhole(AVFrame* picture) {
    AVFrame* attempt = Softened(picture, softening_);
    if (attempt == nullptr) {
        return AVERROR(ENOMEM);
    }
    int error = EncodeAttempt(attempt);
    // The encoder now holds a picture coded too large as its reference:
    // what is written next codes without it, as a key frame, softer until
    // it fits.
    const int first_bytes = video_.packet->size;
    while (error >= 0 && video_.packet->size > kMaxDecodableVideoFrameBytes && softening_ < kSofteningLevels) {
        av_packet_unref(video_.packet);
        ++softening_;
        fitting_frames_ = 0;
        attempt = Softened(picture, softening_);
        if (attempt == nullptr) {
            return AVERROR(ENOMEM);
        }
        attempt->pict_type = AV_PICTURE_TYPE_I;
        error = EncodeAttempt(attempt);
        if (error >= 0 && video_.packet->size <= kMaxDecodableVideoFrameBytes) {
            sdk_log::Info("video frame " + std::to_string(picture->pts) + " of " + std::to_string(first_bytes) +
                          " bytes, more than a decoder reads of one picture: written as a key frame of " +
                          std::to_string(video_.packet->size) + " bytes at 1/" +
                          std::to_string(kSofteningFactors[softening_ - 1]) + " of its detail");
        }
    }
    if (error < 0 || video_.packet->size == 0) {
        return error;
    }
    if (video_.packet->size <= kMaxDecodableVideoFrameBytes) {
        const bool roomy = video_.packet->size <= kMaxDecodableVideoFrameBytes / 2 && !CodedAtCoarsest(video_.packet) &&
                           !rate_guard_.ahead();
        AcceptVideoPacket(video_packets_);
        if (rate_guard_.straining()) {
            // Even the coarsest quantiser does not hold the rate: the next
            // pictures are softer, long before frames are skipped for it.
            softening_ = std::min(softening_ + 1, kSofteningLevels);
            fitting_frames_ = 0;
            return 0;
        }
        // Pictures that fit with room to spare, below the coarsest
        // quantiser and within the rate, for a while get their detail back
        // a step at a time.
        fitting_frames_ = roomy ? fitting_frames_ + 1 : 0;
        if (softening_ > 0 && fitting_frames_ >= kFramesBeforeSharpening) {
            --softening_;
            fitting_frames_ = 0;
        }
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
    AcceptVideoPacket(video_packets_);
    return 0;
}

int RealMediaWriter::WriteVideoPicture(AVFrame* picture) {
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
    const int error = previous != nullptr ? EncodePicture(previous, false) : 0;
    av_frame_free(&previous);
    return error;
}

int RealMediaWriter::EncodePicture(AVFrame* picture, bool closing) {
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
    const int error = EncodeWhole(picture);
    HoldPackets(video_packets_);
    return error;
}

int RealMediaWriter::EncodeAudio(const std::uint8_t* pcm, std::size_t bytes, std::vector<TimedPacket>& packets) {
    if (audio_.codec == nullptr) {
        return AVERROR(EINVAL);
    }
    // A block may end inside a sample frame: the part waits for the rest,
    // which begins the next block.
    const std::size_t frame_bytes = 2 * static_cast<std::size_t>(audio_settings_.channels);
    if (partial_bytes_ > 0) {
        const std::size_t taken = std::min(frame_bytes - partial_bytes_, bytes);
        std::memcpy(partial_frame_ + partial_bytes_, pcm, taken);
        partial_bytes_ += taken;
        pcm += taken;
        bytes -= taken;
        if (partial_bytes_ < frame_bytes) {
            return 0;
        }
        partial_bytes_ = 0;
        const int error = ConvertAudio(partial_frame_, 1);
        if (error < 0) {
            return error;
        }
    }
    const std::size_t whole = bytes / frame_bytes;
    partial_bytes_ = bytes - whole * frame_bytes;
    std::memcpy(partial_frame_, pcm + whole * frame_bytes, partial_bytes_);
    const int error = ConvertAudio(pcm, static_cast<int>(whole));
    return error < 0 ? error : EncodeQueuedAudio(false, packets);
}

int RealMediaWriter::ReserveConverted(int samples) {
    if (samples <= converted_capacity_) {
        return 0;
    }
    if (converted_ != nullptr) {
        av_freep(&converted_[0]);
        av_freep(&converted_);
    }
    converted_capacity_ = 0;
    const int error = av_samples_alloc_array_and_samples(&converted_, nullptr, audio_.codec->ch_layout.nb_channels,
                                                         samples, audio_.codec->sample_fmt, 0);
    if (error < 0) {
        return Fail(error, "cannot allocate the audio conversion buffer");
    }
    converted_capacity_ = samples;
    return 0;
}

int RealMediaWriter::QueueAudio(int samples) {
    if (av_audio_fifo_write(audio_fifo_, reinterpret_cast<void**>(converted_), samples) < samples) {
        return Fail(AVERROR(ENOMEM), "cannot queue audio");
    }
    return 0;
}

int RealMediaWriter::ConvertAudio(const std::uint8_t* pcm, int samples) {
    if (samples == 0) {
        return 0;
    }
    int error = ReserveConverted(std::max(swr_get_out_samples(resampler_, samples), limiter_.delay()));
    if (error < 0) {
        return error;
    }
    const std::uint8_t* inputs[1] = {pcm};
    const int converted = swr_convert(resampler_, converted_, converted_capacity_, inputs, samples);
    if (converted < 0) {
        return Fail(converted, "cannot convert audio");
    }
    // The gain and its limiter work on the encoder's own samples.
    return QueueAudio(limiter_.Process(reinterpret_cast<float* const*>(converted_), converted));
}

int RealMediaWriter::DrainAudioInput() {
    if (resampler_ == nullptr || converted_ == nullptr) {
        return 0;
    }
    // What the resampler and the limiter still hold; a partial sample frame
    // left over is no sound.
    const int converted = swr_convert(resampler_, converted_, converted_capacity_, nullptr, 0);
    if (converted > 0) {
        const int error = QueueAudio(limiter_.Process(reinterpret_cast<float* const*>(converted_), converted));
        if (error < 0) {
            return error;
        }
    }
    return QueueAudio(limiter_.Flush(reinterpret_cast<float* const*>(converted_)));
}

int RealMediaWriter::EncodeQueuedAudio(bool pad_last, std::vector<TimedPacket>& packets) {
    const int frame_size = audio_.codec->frame_size;
    while (av_audio_fifo_size(audio_fifo_) >= frame_size || (pad_last && av_audio_fifo_size(audio_fifo_) > 0)) {
        int error = av_frame_make_writable(audio_.frame);
        if (error < 0) {
            return Fail(error, "cannot write into the audio frame");
        }
        const int read = av_audio_fifo_read(audio_fifo_, reinterpret_cast<void**>(audio_.frame->data), frame_size);
        if (read < frame_size) {
            av_samples_set_silence(audio_.frame->data, read, frame_size - read, audio_.codec->ch_layout.nb_channels,
                                   audio_.codec->sample_fmt);
        }
        audio_.frame->pts = audio_.next_pts;
        audio_.next_pts += frame_size;
        error = Encode(audio_, audio_.frame, packets);
        if (error < 0) {
            return error;
        }
    }
    return 0;
}

int RealMediaWriter::FinishAudio(std::vector<TimedPacket>& packets) {
    if (audio_.codec == nullptr || audio_finished_) {
        return 0;
    }
    audio_finished_ = true;
    int error = DrainAudioInput();
    if (error >= 0) {
        error = EncodeQueuedAudio(true, packets);
    }
    if (error >= 0) {
        error = Encode(audio_, nullptr, packets);
    }
    return error;
}

int RealMediaWriter::FinishVideo() {
    if (video_.codec == nullptr || video_finished_) {
        return 0;
    }
    video_finished_ = true;
    int error = 0;
    if (last_picture_ != nullptr) {
        // A key frame closes the video: a seek to any time before its end
        // then has a key frame on either side in the index, which is what
        // readers that seek by searching the file need.
        last_picture_->pict_type = AV_PICTURE_TYPE_I;
        error = EncodePicture(last_picture_, true);
        av_frame_free(&last_picture_);
    }
    if (error >= 0) {
        error = Encode(video_, nullptr, video_packets_);
        HoldPackets(video_packets_);
    }
    return error;
}

int RealMediaWriter::FlushToDisk() { return muxer_.is_open() ? muxer_.Flush() : 0; }

int RealMediaWriter::Finish() {
    if (!muxer_.is_open() || finished_) {
        return 0;
    }
    finished_ = true;
    int error = 0;
    std::vector<TimedPacket> packets;
    error = FinishVideo();
    if (error >= 0) {
        error = FinishAudio(packets);
    }
    HoldPackets(packets);
    if (rate_guard_.frames_skipped() > 0) {
        sdk_log::Info("skipped " + std::to_string(rate_guard_.frames_skipped()) +
                      " video frames to hold the audience's rate (never two in a row)");
    }
    // Nothing is awaited any more; the file is completed even after a
    // failed drain, so that whatever reached it plays.
    const int stored = WriteInOrder(false, false);
    if (error >= 0) {
        error = stored;
    }
    const int finished = muxer_.Finish();
    if (error >= 0 && finished < 0) {
        error = Fail(finished, "cannot finish the file");
    }
    return error;
}

void RealMediaWriter::CloseStream(OutputStream& output) {
    avcodec_free_context(&output.codec);
    av_frame_free(&output.frame);
    av_packet_free(&output.packet);
    output.stream = nullptr;
}

void RealMediaWriter::Release() {
    av_frame_free(&last_picture_);
    CloseStream(video_);
    CloseStream(audio_);
    swr_free(&resampler_);
    if (audio_fifo_ != nullptr) {
        av_audio_fifo_free(audio_fifo_);
        audio_fifo_ = nullptr;
    }
    if (converted_ != nullptr) {
        av_freep(&converted_[0]);
        av_freep(&converted_);
    }
    if (format_ != nullptr) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
}

}  // namespace encsession
