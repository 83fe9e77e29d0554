/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "stream_decoder.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/cpu.h>
}

namespace {

// Frame threading keeps a picture and a decoder's state per thread in
// flight. Two threads decode even a dense 1080p H.264 stream at three
// times the encoder's pace, which sets the pace of a transcode; FFmpeg's
// default of one per core holds some six megabytes more for every thread.
constexpr int kMaxDecoderThreads = 2;

int DecoderThreads() { return std::clamp(av_cpu_count(), 1, kMaxDecoderThreads); }

}  // namespace

StreamDecoder::StreamDecoder(std::shared_ptr<InputReader> reader, bool video)
    : reader_(std::move(reader)), video_(video), info_(video ? reader_->Video() : reader_->Audio()) {}

StreamDecoder::~StreamDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
}

bool StreamDecoder::Open(std::string* error) {
    const AVCodec* decoder = avcodec_find_decoder(info_->parameters->codec_id);
    const char* type = av_get_media_type_string(info_->parameters->codec_type);
    if (decoder == nullptr) {
        *error = std::string("FFmpeg has no decoder for its ") + type + " (" +
                 avcodec_get_name(info_->parameters->codec_id) + ")";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
        *error = "out of memory";
        return false;
    }
    int result = avcodec_parameters_to_context(codec_, info_->parameters);
    if (result >= 0) {
        codec_->pkt_timebase = info_->time_base;
        if (codec_->codec_type == AVMEDIA_TYPE_VIDEO) {
            codec_->thread_count = DecoderThreads();
            codec_->thread_type = reader_->Live() ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        result = avcodec_open2(codec_, decoder, nullptr);
    }
    if (result < 0) {
        *error = std::string("its ") + type + " decoder (" + decoder->name +
                 ") cannot be opened: " + FfmpegErrorText(result);
        return false;
    }
    return true;
}

// Sends the stream's next packet to the decoder, or the drain request at
// the end of the input. False when the decoder cannot go on.
bool StreamDecoder::FeedPacket() {
    const PacketQueues::Taken taken = video_ ? reader_->TakeVideo(packet_) : reader_->TakeAudio(packet_);
    if (taken == PacketQueues::Taken::kEnded) {
        draining_ = true;
        avcodec_send_packet(codec_, nullptr);
        return true;
    }
    const int sent = avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
    // A damaged packet is skipped, as players do; anything else ends the stream.
    if (sent < 0 && sent != AVERROR_INVALIDDATA) {
        failure_ = "decoding failed: " + FfmpegErrorText(sent);
        return false;
    }
    return true;
}

AVFrame* StreamDecoder::NextFrame() {
    while (true) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) return frame_;
        if (received == AVERROR_EOF) return nullptr;
        if (received != AVERROR(EAGAIN)) {
            failure_ = "decoding failed: " + FfmpegErrorText(received);
            return nullptr;
        }
        if (draining_ || !FeedPacket()) return nullptr;
    }
}

double StreamDecoder::FrameSeconds(const AVFrame* frame) const {
    const int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) return NAN;
    return reader_->MediaSeconds(info_->time_base, stamp);
}

std::string StreamDecoder::Failure() const {
    if (!failure_.empty()) return failure_;
    return reader_->Failure();
}
