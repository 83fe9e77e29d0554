/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One running encode: the hand-over between the input pins and the SDK's
 * worker thread, which encodes and writes the file.
 *
 * The pins add samples to a bounded queue and wait while it is full, so a
 * fast host is slowed to the encoder's pace instead of filling memory.
 * Video frames are converted to pictures on the video pin's thread before
 * they are queued, so that conversion and encoding run side by side; audio
 * is encoded on the audio pin's thread, and its packets queued, so that the
 * worker's thread, which sets the pace of a whole encode, spends itself on
 * the video encoder alone. The worker takes the items in order, encodes
 * the pictures and holds the packets; the packets are
 * stored in media-time order, a stream waiting for the other while the
 * other has samples accepted and not yet encoded, or had one within the
 * quiet-stream bound of wall time (quiet_stream_bound.h, shared with the
 * library: a stream that gets no samples holds the other back no longer). The worker hands the file to the
 * operating system every kFlushInterval, with a header true to what it
 * then holds, and after the last end of stream drains the encoders and
 * finishes the file. A stream's encoder is drained as soon as the stream
 * ends, so that its last packets are stored in time order with the other
 * stream that goes on after it. It delivers event 0 before Start returns and event 1
 * before the last end-of-stream call returns.
 *
 * Nothing accepted is lost: a session that ends without end of stream (its
 * job released after a failure or an abort) still writes every queued
 * sample and finishes the file. A write failure (a full disk, an I/O error)
 * makes every later pin call fail with a negative status, and wakes pins
 * waiting for room; what was queued then cannot reach the file.
 *
 * The job's report (job_report.h) hears of every failure in the words the
 * SDK logged it with, of the video frames skipped for the rate, and of
 * the audio sample frames taken but not written; its counts are final
 * before event 1 is delivered.
 */
#ifndef VANTROPEU_PRODUCER_ENCODE_SESSION_H
#define VANTROPEU_PRODUCER_ENCODE_SESSION_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "event_hub.h"
#include "job_report.h"
#include "media_sample.h"
#include "quiet_stream_bound.h"
#include "realmedia_writer.h"
#include "session_settings.h"
#include "video_converter.h"

namespace encsession {

enum class StreamKind { kVideo, kAudio };

// Room in the hand-over: whichever bound is reached first.
constexpr std::size_t kMaxQueuedSamples = 32;
constexpr std::size_t kMaxQueuedBytes = 48u * 1024u * 1024u;
constexpr std::chrono::milliseconds kFlushInterval{250};

class EncodeSession {
public:
    EncodeSession(const SessionSettings& settings, std::shared_ptr<EventHub> events, std::shared_ptr<JobReport> report);
    EncodeSession(const EncodeSession&) = delete;
    EncodeSession& operator=(const EncodeSession&) = delete;
    // Finishes the file with everything accepted if no end of stream came.
    ~EncodeSession();

    // Opens the encoders and the file, starts the worker and returns once
    // it has delivered event 0.
    Status Start();
    // Queues one sample of a stream; waits while the hand-over is full.
    Status Submit(StreamKind kind, SdkRef<MediaSample> sample);
    // Ends a stream; the last stream's end waits until the file is
    // finished and event 1 delivered.
    Status EndStream(StreamKind kind);
    // A sample the pins refused before it reached the session: logged and
    // reported as the job's latest failure.
    void ReportRefusal(const std::string& reason);

private:
    struct FrameDeleter {
        void operator()(AVFrame* frame) const;
    };
    using Picture = std::unique_ptr<AVFrame, FrameDeleter>;
    // Video carries its converted picture, audio its encoded packets and
    // the sample frames of the block that completed them.
    struct Item {
        StreamKind kind;
        Picture picture;
        std::vector<TimedPacket> packets;
        std::size_t bytes = 0;
        std::int64_t sample_frames = 0;
    };

    // What the worker knows of a stream's samples not yet encoded.
    struct Activity {
        int submitting = 0;  // pin calls under way (converting, waiting for room)
        int queued = 0;      // in the hand-over or in the encoder
        std::chrono::steady_clock::time_point last_sample;
    };
    // Marks a pin call under way for as long as it lasts.
    class PinCall {
    public:
        PinCall(EncodeSession& session, StreamKind kind);
        ~PinCall();
        PinCall(const PinCall&) = delete;
        PinCall& operator=(const PinCall&) = delete;

    private:
        EncodeSession& session_;
        Activity& activity_;
    };

    Status Queue(Item item);
    Activity& ActivityOf(StreamKind kind) { return kind == StreamKind::kVideo ? video_activity_ : audio_activity_; }
    const Activity& ActivityOf(StreamKind kind) const {
        return kind == StreamKind::kVideo ? video_activity_ : audio_activity_;
    }
    bool Awaited(StreamKind kind, std::chrono::steady_clock::time_point now) const;
    void WriteInOrder();

    void Run();
    void Write(Item& item);
    Status SubmitVideo(const SdkRef<MediaSample>& sample);
    // Encodes a block of sound on the calling thread, or with none drains
    // the encoder, and queues the packets that come out.
    Status SubmitAudio(const MediaSample* sample);
    void Flush();
    // A failure of the SDK's, av_error as FFmpeg codes it: the status every
    // later pin call returns, and the reason the calling thread logged
    // (what, with FFmpeg's text, when it logged none).
    void RecordFailure(int av_error, const std::string& what);
    bool StreamOpen(StreamKind kind) const;

    const SessionSettings settings_;
    const std::shared_ptr<EventHub> events_;
    const std::shared_ptr<JobReport> report_;
    RealMediaWriter writer_;  // the worker's alone once Start has opened it
    std::mutex converter_mutex_;
    VideoConverter converter_;
    std::mutex audio_mutex_;  // the writer's audio encoding, on the audio pin's thread

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable room_ready_;
    std::condition_variable state_changed_;
    std::deque<Item> queue_;
    std::size_t queued_bytes_ = 0;
    bool video_open_ = false;
    bool audio_open_ = false;
    Activity video_activity_;
    Activity audio_activity_;
    bool started_ = false;
    bool finish_requested_ = false;
    bool finished_ = false;
    Status failure_ = producer::kOk;
    Status finish_status_ = producer::kOk;
    std::thread worker_;
    std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace encsession

#endif
