/*
 * One pushing thread per stream, as a capture host has: a single thread
 * pushing both streams could block in one producer while the writers wait
 * for the other stream. A live input pushes each frame and block at its due
 * time by a clock shared by both threads; a file pushes as fast as the
 * encoder's queues take it.
 */
#ifndef VANTROPEU_RECORDER_STREAM_PUSHERS_H
#define VANTROPEU_RECORDER_STREAM_PUSHERS_H

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "media_source.h"
#include "vantropeu.h"

// Audio per push. A live input pushes 20 ms at a time, as a capture device
// delivers it. A file pushes half a second at a time: the encoder's writers
// take turns, each waiting up to 20 ms whenever its stream is ahead, so
// larger blocks mean fewer turns and a transcode several times faster.
constexpr int kLiveAudioBlockSamples = kAudioRate / 50;
constexpr int kFileAudioBlockSamples = kAudioRate / 2;

struct PushStats {
    long long pushed = 0;          // frames, or audio samples
    long long refused = 0;         // pushes the encoder answered with 0
    long long repeated = 0;        // live video: frames pushed again to keep up with the clock
    double longest_push_ms = 0;    // the longest time one push call took
    double latest_push_ms = 0;     // live only: the most a push started after its due time
};

class StreamPushers {
public:
    StreamPushers(CVantrope& encoder, MediaInput& input);
    ~StreamPushers();
    StreamPushers(const StreamPushers&) = delete;
    StreamPushers& operator=(const StreamPushers&) = delete;

    void Start();
    // Makes both threads stop pushing at their next frame or block.
    void RequestStop();
    bool Finished() const;
    void Join();

    const PushStats& VideoStats() const { return video_stats_; }
    const PushStats& AudioStats() const { return audio_stats_; }
    // The source's failure that ended a stream early, or empty.
    std::string SourceFailure() const;

private:
    void PushVideo();
    void PushAudio();
    // Live inputs: sleeps until seconds after the start, waking for a stop.
    // Returns how late it is then, in seconds.
    double WaitUntilDue(double seconds, PushStats& stats);

    CVantrope& encoder_;
    MediaInput& input_;
    std::atomic<bool> stop_{false};
    std::atomic<int> running_{0};
    std::chrono::steady_clock::time_point start_;
    std::thread video_thread_;
    std::thread audio_thread_;
    PushStats video_stats_;
    PushStats audio_stats_;
};

#endif
