/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "input_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "ffmpeg_messages.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/time.h>
}

namespace {

// A live input whose first time stamp lies this close to the wall clock
// stamps on the wall clock.
constexpr double kWallClockWindowSeconds = 60;

// How far, in media time, one stream may run on since the other's latest
// packet before the other counts as ended. A live input's streams come
// close together, and a short wait keeps the recording from running on
// past its end; a file's interleaving may leave a stream quiet for a few
// seconds, and the other stream's packets wait in memory meanwhile.
constexpr double kLiveStreamQuietSeconds = 1;
constexpr double kFileStreamQuietSeconds = 10;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool IsDevice(const AVInputFormat* format) {
    return format->priv_class != nullptr && AV_IS_INPUT_DEVICE(format->priv_class->category);
}

int64_t PacketStamp(const AVPacket* packet) { return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts; }

}  // namespace

std::string FfmpegErrorText(int error_number) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error_number, text, sizeof text);
    return text;
}

StreamInfo::~StreamInfo() { avcodec_parameters_free(&parameters); }

void InputReader::RegisterDevices() {
    static std::once_flag devices_registered;
    std::call_once(devices_registered, [] { avdevice_register_all(); });
}

bool InputReader::KnowsFormat(const std::string& name) {
    RegisterDevices();
    return av_find_input_format(name.c_str()) != nullptr;
}

InputReader::~InputReader() {
    Interrupt();
    if (thread_.joinable()) thread_.join();
    avformat_close_input(&format_);
    if (pipe_fd_ >= 0 && pipe_flags_before_ >= 0) fcntl(pipe_fd_, F_SETFL, pipe_flags_before_);
    if (close_pipe_) close(pipe_fd_);
}

int InputReader::InterruptRequested(void* reader) {
    return static_cast<InputReader*>(reader)->interrupted_.load() ? 1 : 0;
}

// A pipe is read without blocking, so that FFmpeg's reading loop sees an
// interruption while the writer is silent: "-" is standard input, and a FIFO
// is opened here (waiting for its writer) and read through its descriptor.
bool InputReader::OpenStandardInput(std::string& url, std::string* error) {
    if (url == "-") {
        pipe_fd_ = STDIN_FILENO;
    } else {
        struct stat status {};
        if (stat(url.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) return true;
        pipe_fd_ = open(url.c_str(), O_RDONLY | O_CLOEXEC);
        if (pipe_fd_ < 0) {
            *error = std::strerror(errno);
            return false;
        }
        close_pipe_ = true;
    }
    struct stat status {};
    if (fstat(pipe_fd_, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        pipe_flags_before_ = fcntl(pipe_fd_, F_GETFL);
        if (pipe_flags_before_ >= 0) fcntl(pipe_fd_, F_SETFL, pipe_flags_before_ | O_NONBLOCK);
    }
    url = "pipe:" + std::to_string(pipe_fd_);
    return true;
}

bool InputReader::Open(const InputRequest& request, std::string* error) {
    RegisterDevices();
    const AVInputFormat* forced = nullptr;
    if (!request.format.empty()) {
        forced = av_find_input_format(request.format.c_str());
        if (forced == nullptr) {
            *error = "FFmpeg has no input format '" + request.format + "'";
            return false;
        }
    }
    description_ = request.description;
    std::string url = request.url;
    if (forced == nullptr || !(forced->flags & AVFMT_NOFILE)) {
        if (!OpenStandardInput(url, error)) return false;
    }
    AVDictionary* options = nullptr;
    // A device states its streams when it opens; probing them would only
    // read a second or two of frames that are thrown away.
    if (forced != nullptr && IsDevice(forced)) {
        av_dict_set(&options, "fpsprobesize", "0", 0);
        av_dict_set(&options, "analyzeduration", "100000", 0);
    }
    for (const auto& [name, value] : request.options) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        av_dict_free(&options);
        *error = "out of memory";
        return false;
    }
    format_->interrupt_callback = {InterruptRequested, this};
    TakeLastFfmpegError();
    int result = avformat_open_input(&format_, url.c_str(), forced, &options);
    av_dict_free(&options);
    if (result < 0) {
        *error = FfmpegErrorText(result);
        // FFmpeg's own line often says more than the error number.
        const std::string said = TakeLastFfmpegError();
        if (!said.empty()) *error += " (" + said + ")";
        return false;
    }
    result = avformat_find_stream_info(format_, nullptr);
    if (result < 0) {
        *error = "its streams cannot be read: " + FfmpegErrorText(result);
        return false;
    }
    live_ = IsDevice(format_->iformat);
    if (request.want_video) {
        const int index = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) video_ = format_->streams[index];
    }
    if (request.want_audio) {
        const int index = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) audio_ = format_->streams[index];
    }
    if (!KeepStreamInfo(video_, video_info_, error) || !KeepStreamInfo(audio_, audio_info_, error)) return false;
    // A stream this input does not give has ended before it began: its
    // empty queue would otherwise keep the reader reading ahead for it,
    // up to PacketQueues::kEnoughBytesAhead of the other stream's packets.
    if (video_ == nullptr) queues_->EndStream(kVideoQueue);
    if (audio_ == nullptr) queues_->EndStream(kAudioQueue);
    // Only the chosen streams' packets are read.
    bool first = true;
    for (unsigned int i = 0; i < format_->nb_streams; ++i) {
        AVStream* stream = format_->streams[i];
        if (stream != video_ && stream != audio_) {
            stream->discard = AVDISCARD_ALL;
        } else if (stream->start_time != AV_NOPTS_VALUE) {
            const double start = static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
            start_seconds_ = first ? start : std::min(start_seconds_, start);
            first = false;
        }
    }
    if (live_) thread_ = std::thread(&InputReader::Read, this);
    return true;
}

bool InputReader::KeepStreamInfo(const AVStream* stream, StreamInfo& info, std::string* error) {
    if (stream == nullptr) return true;
    info.parameters = avcodec_parameters_alloc();
    if (info.parameters == nullptr || avcodec_parameters_copy(info.parameters, stream->codecpar) < 0) {
        *error = "out of memory";
        return false;
    }
    info.time_base = stream->time_base;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) info.frame_rate = av_q2d(rate);
    return true;
}

double InputReader::StatedSeconds() const {
    if (format_->duration > 0) return static_cast<double>(format_->duration) / AV_TIME_BASE;
    return 0;
}

void InputReader::Start(Clock::time_point start, bool paced) {
    {
        std::lock_guard<std::mutex> hold(start_lock_);
        start_ = start;
        paced_ = paced || live_;
        started_ = true;
    }
    started_changed_.notify_all();
    if (!thread_.joinable()) thread_ = std::thread(&InputReader::Read, this);
}

void InputReader::Interrupt() {
    {
        std::lock_guard<std::mutex> hold(start_lock_);
        interrupted_ = true;
    }
    started_changed_.notify_all();
    queues_->Interrupt();
}

double InputReader::MediaSeconds(AVRational time_base, int64_t stamp) const {
    const double seconds = static_cast<double>(stamp) * av_q2d(time_base);
    return live_ ? seconds + live_offset_.load() : seconds - start_seconds_;
}

bool InputReader::StampedOnWallClock(const AVStream* stream, const AVPacket* packet) {
    const int64_t stamp = PacketStamp(packet);
    if (stamp == AV_NOPTS_VALUE) return false;
    const double seconds = static_cast<double>(stamp) * av_q2d(stream->time_base);
    return std::fabs(seconds - static_cast<double>(av_gettime()) / 1e6) < kWallClockWindowSeconds;
}

void InputReader::NoteFirstPacket(const AVStream* stream, const AVPacket* packet) {
    if (!live_ || anchored_) return;
    const double now_on_line = SecondsSince(start_);
    const int64_t stamp = PacketStamp(packet);
    if (StampedOnWallClock(stream, packet)) {
        live_offset_ = now_on_line - static_cast<double>(av_gettime()) / 1e6;
    } else if (stamp == AV_NOPTS_VALUE) {
        live_offset_ = now_on_line;
    } else {
        live_offset_ = now_on_line - static_cast<double>(stamp) * av_q2d(stream->time_base);
    }
    anchored_ = true;
}

void InputReader::WaitForStart() {
    std::unique_lock<std::mutex> hold(start_lock_);
    started_changed_.wait(hold, [this] { return started_ || interrupted_; });
}

// Hands the packet to its stream's queue; a live input drops its oldest
// packets where its takers fall behind.
void InputReader::Hand(const AVStream* stream, AVPacket* packet) {
    NoteFirstPacket(stream, packet);
    Pace(stream, packet);
    const size_t queue = stream == video_ ? kVideoQueue : kAudioQueue;
    EndQuietStream(stream, packet, queue);
    if (live_) {
        dropped_packets_ += queues_->PutDroppingOldest(queue, packet);
    } else {
        queues_->Put(queue, packet);
    }
}

void InputReader::Pace(const AVStream* stream, const AVPacket* packet) {
    const int64_t stamp = PacketStamp(packet);
    if (!paced_ || stamp == AV_NOPTS_VALUE) return;
    const double due = MediaSeconds(stream->time_base, stamp);
    if (due > SecondsSince(start_)) {
        queues_->WaitUntil(start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
    }
}

// A stream is quiet for as far as the other has run on since its latest
// packet, time stamp or not. Only a stream that has not ended counts, so
// that one that comes back after its end never ends the other.
void InputReader::EndQuietStream(const AVStream* stream, const AVPacket* packet, size_t queue) {
    if (video_ == nullptr || audio_ == nullptr || queues_->StreamEnded(queue)) return;
    const size_t other = queue == kVideoQueue ? kAudioQueue : kVideoQueue;
    const int64_t stamp = PacketStamp(packet);
    if (stamp != AV_NOPTS_VALUE) {
        const double end = MediaSeconds(stream->time_base, stamp + std::max<int64_t>(packet->duration, 0));
        reached_seconds_[queue] = std::max(reached_seconds_[queue], end);
    }
    last_heard_seconds_[queue] = reached_seconds_[other];
    const double quiet = live_ ? kLiveStreamQuietSeconds : kFileStreamQuietSeconds;
    if (reached_seconds_[queue] - last_heard_seconds_[other] > quiet) queues_->EndStream(other);
}

void InputReader::Fail(const std::string& what) {
    std::lock_guard<std::mutex> hold(failure_lock_);
    failure_ = what;
}

std::string InputReader::Failure() const {
    std::lock_guard<std::mutex> hold(failure_lock_);
    return failure_;
}

bool InputReader::Lost() const { return live_ && anchored_ && !Failure().empty(); }

std::string InputReader::LossReason() const {
    std::string reason = Failure();
    if (std::strcmp(FormatName(), "x11grab") == 0) reason += ": the X server went away or closed the connection";
    return reason;
}

// Before the start, a live input's packets are let go, but for the latest
// picture, which the recording's first frame shows. An input that makes its
// media on demand (a lavfi graph), rather than capturing it as time passes,
// is not read ahead: it waits for the start after its first packet.
void InputReader::Read() {
    AVPacket* packet = av_packet_alloc();
    AVPacket* picture_ahead = av_packet_alloc();
    while (packet != nullptr && picture_ahead != nullptr && !interrupted_) {
        // A live input is read as it comes; a file as its streams are taken.
        if (!live_ && !queues_->WaitForRoom()) break;
        const int result = av_read_frame(format_, packet);
        if (result == AVERROR(EAGAIN)) {
            queues_->WaitUntil(Clock::now() + std::chrono::milliseconds(5));
            continue;
        }
        if (result < 0) {
            if (result != AVERROR_EOF && result != AVERROR_EXIT && !interrupted_) {
                Fail(FfmpegErrorText(result));
            }
            break;
        }
        const AVStream* stream = format_->streams[packet->stream_index];
        if (stream != video_ && stream != audio_) {
            av_packet_unref(packet);
        } else if (!started_) {
            const bool captured = StampedOnWallClock(stream, packet);
            if (stream == video_) {
                av_packet_unref(picture_ahead);
                av_packet_move_ref(picture_ahead, packet);
            } else {
                av_packet_unref(packet);
            }
            if (!captured) WaitForStart();
        } else {
            if (picture_ahead->data != nullptr) Hand(video_, picture_ahead);
            Hand(stream, packet);
        }
    }
    av_packet_free(&picture_ahead);
    av_packet_free(&packet);
    queues_->End();
}
