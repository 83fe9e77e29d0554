/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One pushing thread per stream, as a capture host has: a single thread
 * pushing both streams could block in one producer while the writers wait
 * for the other stream. An input that the recorder draws itself (the test
 * pattern) is pushed frame by frame and block by block at its due times by
 * a clock shared by both threads; an FFmpeg input's sources wait for their
 * own media, and a file goes as fast as the encoder takes it.
 *
 * A file is decoded far faster than it is encoded, so its frames would
 * wait in the library's video queue, ten of them (some 30 MiB at
 * 1920x1080), for as long as the file lasts. Its pushing thread keeps the
 * queue to the few frames that keep the encoder busy instead, waiting
 * for room (WaitForVideoRoom, woken by each picture the writer takes)
 * before it decodes the next picture. Its audio, which the library's
 * writers take only as far as the video has come, is pushed no further
 * than a second ahead of the video, rather than filling the library's
 * audio queue with the whole file's sound; the video thread wakes it once
 * it has pushed the frames the audio waits for.
 */
#ifndef VANTROPEU_RECORDER_STREAM_PUSHERS_H
#define VANTROPEU_RECORDER_STREAM_PUSHERS_H

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "media_source.h"
#include "vantropeu.h"

// Audio per push. A live input pushes 20 ms at a time, as a capture device
// delivers it. A file pushes half a second at a time: the encoder's writers
// take turns, each waiting whenever its stream is ahead, so larger blocks
// mean fewer turns and a faster transcode.
constexpr int kLiveAudioBlockSamples = kAudioRate / 50;
constexpr int kFileAudioBlockSamples = kAudioRate / 2;

struct PushStats {
    long long pushed = 0;        // frames, or audio samples
    long long refused = 0;       // pushes the encoder answered with 0
    long long repeated = 0;      // video: frames that showed the previous picture again
    long long dropped = 0;       // video: the input's pictures that no frame showed
    double longest_push_ms = 0;  // the longest time one push call took
    double latest_push_ms = 0;   // clocked inputs: the most a push started after its due time
};

class StreamPushers {
public:
    StreamPushers(CVantrope& encoder, MediaInput& input);
    ~StreamPushers();
    StreamPushers(const StreamPushers&) = delete;
    StreamPushers& operator=(const StreamPushers&) = delete;

    // Starts the input's readers and the pushing threads.
    void Start();
    // Makes both threads stop pushing at their next frame or block.
    void RequestStop();
    bool Finished() const;
    void Join();

    // May be read while the threads push.
    PushStats VideoStats() const;
    PushStats AudioStats() const;
    // The media time pushed so far, in seconds: the shorter stream's.
    double PushedSeconds() const;
    // The source's failure that ended a stream early, or empty.
    std::string SourceFailure() const;

private:
    struct Counters {
        std::atomic<long long> pushed{0};
        std::atomic<long long> refused{0};
        std::atomic<long long> repeated{0};
        std::atomic<double> longest_push_ms{0};
        std::atomic<double> latest_push_ms{0};
        PushStats Snapshot() const;
    };

    void PushVideo();
    void PushAudio();
    // Sleeps until seconds after the start, waking for a stop. Returns how
    // late it is then, in seconds.
    double WaitUntilDue(double seconds, Counters& counters);
    static void NotePushTime(std::chrono::steady_clock::time_point start, Counters& counters);
    // A file's frames: waits, waking for a stop, while the library's video
    // queue holds at least `frames`.
    void WaitForShortQueue(unsigned int frames);
    // A file's audio: waits, woken by the video push it awaits and by a stop, while
    // the audio pushed reaches past `seconds` ahead of the video pushed,
    // until the video has ended.
    void WaitForVideoToCatchUp(double pushed_seconds);
    // Wakes the audio's wait for the video.
    void NoteVideoProgress();

    CVantrope& encoder_;
    MediaInput& input_;
    const bool clocked_;  // pushed at due times by the clock
    const bool from_file_;
    std::atomic<bool> stop_{false};
    std::atomic<int> running_{0};
    std::atomic<bool> video_ended_{false};
    std::mutex video_progress_lock_;
    std::condition_variable video_progress_;  // a video push it awaits, its end, or a stop
    // The video frames pushed that the audio waits for, while it waits.
    static constexpr long long kNoFramesAwaited = LLONG_MAX;
    std::atomic<long long> audio_awaits_frames_{kNoFramesAwaited};
    std::chrono::steady_clock::time_point start_;
    std::thread video_thread_;
    std::thread audio_thread_;
    Counters video_;
    Counters audio_;
};

#endif
