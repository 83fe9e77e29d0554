/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One FFmpeg input (a file, a pipe, a device of libavdevice, a lavfi graph)
 * opened once and read by one thread, which hands each wanted stream's
 * packets to that stream's queue: the decoders of both streams are fed by
 * the same reading, so a pipe or a FIFO works and the two streams never
 * split one read between them.
 *
 * Times: every stream time stamp is mapped onto the recording's time line,
 * in seconds from the moment the recording starts. A file's time line
 * starts at its first time stamp. A live input (a device) stamps its packets
 * as it captures them: stamps on the wall clock (x11grab, pulse, alsa,
 * v4l2) are mapped through the wall clock, so that two devices stay in step;
 * any other time line is anchored at the arrival of its first packet.
 * A live input is read as its packets come; a file as fast as its streams
 * are taken, or at its own pace when told to (like ffmpeg's -re).
 *
 * A demuxer tells the end of the whole input, never of one stream: a lavfi
 * graph whose sine ends goes on with its picture, a file's sound may stop
 * seconds before its video. A stream that brings no packet while the
 * other's media runs on by a second (a live input) or ten (a file) has
 * ended: its taker gets the end, and the other stream goes on.
 */
#ifndef VANTROPEU_RECORDER_INPUT_READER_H
#define VANTROPEU_RECORDER_INPUT_READER_H

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packet_queues.h"

extern "C" {
#include <libavformat/avformat.h>
}

struct InputRequest {
    std::string description;  // for messages: "'movie.mkv'", "the screen of :0"
    std::string url;          // a path, "-" for standard input, or what the format takes
    std::string format;       // empty: probed
    std::vector<std::pair<std::string, std::string>> options;  // the format's options
    bool want_video = true;
    bool want_audio = true;
};

// What a stream was when the input opened, copied so that the decoders
// never read what the reading thread may change.
struct StreamInfo {
    StreamInfo() = default;
    ~StreamInfo();
    StreamInfo(const StreamInfo&) = delete;
    StreamInfo& operator=(const StreamInfo&) = delete;

    AVCodecParameters* parameters = nullptr;
    AVRational time_base{0, 1};
    double frame_rate = 0;  // video: the rate the input states, 0 if none
};

class InputReader {
public:
    using Clock = std::chrono::steady_clock;

    InputReader() = default;
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Opens the input and finds its best video and audio streams among
    // those wanted. False with the reason in *error (without the input's
    // name: the caller names it). A live input starts reading at once and
    // lets its packets go until Start, but for its latest picture: a device
    // left unread meanwhile would buffer stale media or, like x11grab, catch
    // up in a burst of pictures. A device probes its streams only briefly.
    bool Open(const InputRequest& request, std::string* error);

    // True when FFmpeg has an input format (or device) of the name.
    static bool KnowsFormat(const std::string& name);

    // Null when the input has no such stream or it was not wanted.
    const StreamInfo* Video() const { return video_ != nullptr ? &video_info_ : nullptr; }
    const StreamInfo* Audio() const { return audio_ != nullptr ? &audio_info_ : nullptr; }
    // A device of libavdevice (a lavfi graph too): read as it comes.
    bool Live() const { return live_; }
    const char* FormatName() const { return format_ != nullptr ? format_->iformat->name : ""; }
    // The input's stated length in seconds, 0 when it does not say.
    double StatedSeconds() const;

    // Starts handing on packets; start is the moment the recording's time
    // line begins. paced: packets are handed on no earlier than their time
    // (a file read at its own pace; a live input always is).
    void Start(Clock::time_point start, bool paced);
    // Ends the reading and wakes every taker.
    void Interrupt();

    // For the decoders: the next packet of the video or audio stream.
    PacketQueues::Taken TakeVideo(AVPacket* packet) { return queues_->Take(kVideoQueue, packet); }
    PacketQueues::Taken TakeAudio(AVPacket* packet) { return queues_->Take(kAudioQueue, packet); }
    // Packets read ahead and waiting for their takers.
    size_t PacketsWaiting() const { return queues_->Waiting(); }

    // A stream time stamp in seconds on the recording's time line.
    double MediaSeconds(AVRational time_base, int64_t stamp) const;

    // After the end: why reading stopped early (empty at the end of the
    // input or after Interrupt), FFmpeg's error number for it, and the
    // packets a live input dropped because its takers fell behind.
    std::string Failure() const;
    long long DroppedPackets() const { return dropped_packets_; }
    // A live input whose reading failed after it had delivered: the device
    // went away (the X server ended, the camera was unplugged).
    bool Lost() const;
    std::string LossReason() const;
    const std::string& Description() const { return description_; }

private:
    static constexpr size_t kVideoQueue = 0;
    static constexpr size_t kAudioQueue = 1;
    static void RegisterDevices();
    static int InterruptRequested(void* reader);
    bool OpenStandardInput(std::string& url, std::string* error);
    bool KeepStreamInfo(const AVStream* stream, StreamInfo& info, std::string* error);
    void Read();
    static bool StampedOnWallClock(const AVStream* stream, const AVPacket* packet);
    void NoteFirstPacket(const AVStream* stream, const AVPacket* packet);
    void WaitForStart();
    void Hand(const AVStream* stream, AVPacket* packet);
    void Pace(const AVStream* stream, const AVPacket* packet);
    void EndQuietStream(const AVStream* stream, const AVPacket* packet, size_t queue);
    void Fail(const std::string& what);

    AVFormatContext* format_ = nullptr;
    const AVStream* video_ = nullptr;
    const AVStream* audio_ = nullptr;
    StreamInfo video_info_;
    StreamInfo audio_info_;
    bool live_ = false;
    bool paced_ = false;
    std::mutex start_lock_;
    std::condition_variable started_changed_;
    std::atomic<bool> started_{false};    // start_ and paced_ are set
    double start_seconds_ = 0;            // a file's first time stamp
    std::atomic<double> live_offset_{0};  // live: added to a stream time to map it
    std::atomic<bool> anchored_{false};   // live: a first packet has come
    Clock::time_point start_;
    std::unique_ptr<PacketQueues> queues_ = std::make_unique<PacketQueues>(2);
    // The reading thread's, per queue: the latest end time of its packets,
    // and how far the other queue's had reached when its latest came.
    std::array<double, 2> reached_seconds_{};
    std::array<double, 2> last_heard_seconds_{};
    std::atomic<bool> interrupted_{false};
    std::atomic<long long> dropped_packets_{0};
    int pipe_fd_ = -1;  // a pipe opened here, or standard input
    int pipe_flags_before_ = -1;
    bool close_pipe_ = false;
    mutable std::mutex failure_lock_;
    std::string failure_;
    std::string description_;
    std::thread thread_;
};

// FFmpeg's text for an error number.
std::string FfmpegErrorText(int error_number);

#endif
