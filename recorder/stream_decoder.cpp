#include "stream_decoder.h"

namespace {

std::string Described(const std::string& what, int error_number) {
    return what + ": " + FfmpegErrorText(error_number);
}

}  // namespace

void SetFfmpegMessages(bool verbose) { av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_QUIET); }

std::string FfmpegErrorText(int error_number) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error_number, text, sizeof text);
    return text;
}

StreamDecoder::~StreamDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

StreamDecoder::OpenResult StreamDecoder::Open(const std::string& path, AVMediaType type, std::string* error) {
    int result = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        *error = Described("cannot open '" + path + "'", result);
        return OpenResult::kFailed;
    }
    result = avformat_find_stream_info(format_, nullptr);
    if (result < 0) {
        *error = Described("cannot read the streams of '" + path + "'", result);
        return OpenResult::kFailed;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format_, type, -1, -1, &decoder, 0);
    if (index == AVERROR_STREAM_NOT_FOUND) {
        *error = "'" + path + "' has no " + av_get_media_type_string(type) + " stream";
        return OpenResult::kNoStream;
    }
    if (index < 0) {
        *error = Described(std::string("no decoder for the ") + av_get_media_type_string(type) +
                               " stream of '" + path + "'",
                           index);
        return OpenResult::kFailed;
    }
    stream_ = format_->streams[index];
    // Only this stream's packets are wanted.
    for (unsigned int i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
        *error = "out of memory while opening '" + path + "'";
        return OpenResult::kFailed;
    }
    result = avcodec_parameters_to_context(codec_, stream_->codecpar);
    if (result >= 0) {
        codec_->pkt_timebase = stream_->time_base;
        result = avcodec_open2(codec_, decoder, nullptr);
    }
    if (result < 0) {
        *error = Described(std::string("cannot open the ") + decoder->name + " decoder for '" + path + "'", result);
        return OpenResult::kFailed;
    }
    return OpenResult::kOpened;
}

// Reads the next packet of the stream and sends it to the decoder; at the
// end of the file sends the drain request. False on a read failure.
bool StreamDecoder::FeedPacket() {
    while (true) {
        const int read = av_read_frame(format_, packet_);
        if (read == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            return true;
        }
        if (read < 0) {
            failure_ = Described("reading the file failed", read);
            return false;
        }
        if (packet_->stream_index != stream_->index) {
            av_packet_unref(packet_);
            continue;
        }
        const int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        // A damaged packet is skipped, as players do; anything else ends the stream.
        if (sent < 0 && sent != AVERROR_INVALIDDATA) {
            failure_ = Described("decoding failed", sent);
            return false;
        }
        return true;
    }
}

AVFrame* StreamDecoder::NextFrame() {
    while (true) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) return frame_;
        if (received == AVERROR_EOF) return nullptr;
        if (received != AVERROR(EAGAIN)) {
            failure_ = Described("decoding failed", received);
            return nullptr;
        }
        if (draining_ || !FeedPacket()) return nullptr;
    }
}

double StreamDecoder::FrameSeconds(const AVFrame* frame) const {
    const int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) return -1;
    return static_cast<double>(stamp) * av_q2d(stream_->time_base);
}

double StreamDecoder::DurationSeconds() const {
    if (format_->duration > 0) return static_cast<double>(format_->duration) / AV_TIME_BASE;
    if (stream_->duration > 0) return static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
    return 0;
}
