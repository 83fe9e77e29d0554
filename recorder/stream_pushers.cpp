/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The pushing loops. Each stream is limited to the input's duration in
 * media time (frame count for video, sample count for audio), so that both
 * streams end at the same media time. Each thread flushes its stream when it
 * ends, whatever the reason: a flush after a stop does no harm.
 */
#include "stream_pushers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "input_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of a file's frames that may wait in the library's video queue: one
// frame at 1280x720, more when smaller, at least one, so that the library's
// writer always has the next frame at hand. The encoder's own hand-over
// queue holds converted pictures beyond it.
constexpr std::size_t kQueuedFileVideoBytes = 3u * 512u * 1024u;
// The longest a wait for room in the library's video queue lasts before it
// looks at the recorder's own stop: the library wakes it itself on each
// picture its writer takes and on its own stop, end or failure.
constexpr unsigned int kRoomWaitSliceMs = 200;
// How far a file's audio may be pushed ahead of its video: two of its
// blocks, so that the library's writers always have the sound for the
// frames they take.
constexpr double kFileAudioLeadSeconds = 1.0;

void RaiseTo(std::atomic<double>& most, double value) {
    double seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace

PushStats StreamPushers::Counters::Snapshot() const {
    PushStats stats;
    stats.pushed = pushed;
    stats.refused = refused;
    stats.repeated = repeated;
    stats.longest_push_ms = longest_push_ms;
    stats.latest_push_ms = latest_push_ms;
    return stats;
}

StreamPushers::StreamPushers(CVantrope& encoder, MediaInput& input)
    : encoder_(encoder), input_(input), clocked_(input.live && !input.self_timed), from_file_(!input.live) {}

StreamPushers::~StreamPushers() {
    RequestStop();
    Join();
}

void StreamPushers::Start() {
    start_ = Clock::now();
    for (const auto& reader : input_.readers) reader->Start(start_, input_.paced_reading);
    running_ = input_.audio ? 2 : 1;
    video_thread_ = std::thread([this] { PushVideo(); });
    if (input_.audio) audio_thread_ = std::thread([this] { PushAudio(); });
}

void StreamPushers::RequestStop() {
    stop_ = true;
    NoteVideoProgress();
    for (const auto& reader : input_.readers) reader->Interrupt();
}

bool StreamPushers::Finished() const { return running_ == 0; }

void StreamPushers::Join() {
    if (video_thread_.joinable()) video_thread_.join();
    if (audio_thread_.joinable()) audio_thread_.join();
}

PushStats StreamPushers::VideoStats() const {
    PushStats stats = video_.Snapshot();
    stats.repeated += input_.video->PicturesRepeated();
    stats.dropped = input_.video->PicturesDropped();
    return stats;
}

PushStats StreamPushers::AudioStats() const { return audio_.Snapshot(); }

double StreamPushers::PushedSeconds() const {
    const double video = static_cast<double>(video_.pushed) / input_.fps;
    if (!input_.audio) return video;
    return std::min(video, static_cast<double>(audio_.pushed) / kAudioRate);
}

std::string StreamPushers::SourceFailure() const {
    if (!input_.video->Failure().empty()) return input_.video->Failure();
    if (input_.audio) return input_.audio->Failure();
    return {};
}

double StreamPushers::WaitUntilDue(double seconds, Counters& counters) {
    const auto due = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stop_) {
        const auto now = Clock::now();
        if (now >= due) {
            const double late = std::chrono::duration<double>(now - due).count();
            RaiseTo(counters.latest_push_ms, late * 1000);
            return late;
        }
        std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(50)));
    }
    return 0;
}

void StreamPushers::NotePushTime(Clock::time_point start, Counters& counters) {
    RaiseTo(counters.longest_push_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

void StreamPushers::WaitForShortQueue(unsigned int frames) {
    // 2: still full after the slice; 1 room; 0 the library takes no more
    // pictures, which the push that follows finds out and reports.
    while (!stop_ && encoder_.WaitForVideoRoom(frames, kRoomWaitSliceMs, nullptr) == 2) {
    }
}

void StreamPushers::NoteVideoProgress() {
    // Taken and left at once, so that a waiter between its test and its
    // wait cannot miss the notification.
    { const std::lock_guard<std::mutex> lock(video_progress_lock_); }
    video_progress_.notify_all();
}

void StreamPushers::WaitForVideoToCatchUp(double pushed_seconds) {
    // The frames pushed that let it go on, stated before the count is read:
    // either it sees the push that reaches them, or that push sees them
    // stated and notifies.
    const auto frames = static_cast<long long>(std::ceil((pushed_seconds - kFileAudioLeadSeconds) * input_.fps));
    std::unique_lock<std::mutex> lock(video_progress_lock_);
    audio_awaits_frames_ = frames;
    video_progress_.wait(lock, [&] { return stop_ || video_ended_ || video_.pushed >= frames; });
    audio_awaits_frames_ = kNoFramesAwaited;
}

void StreamPushers::PushVideo() {
    const long long frame_limit = input_.duration_seconds > 0 ? std::llround(input_.duration_seconds * input_.fps) : -1;
    const unsigned int width = static_cast<unsigned int>(input_.width);
    const unsigned int height = static_cast<unsigned int>(input_.height);
    const bool planar = input_.video->Layout() == PictureLayout::kYuv420;
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * (planar ? 3 : 8) / 2;
    const auto queued_frames = static_cast<unsigned int>(std::max<std::size_t>(1, kQueuedFileVideoBytes / frame_bytes));
    FrameBuffer frame;
    PicturePlanes planes;
    bool read_one = false;
    for (long long index = 0; !stop_ && index != frame_limit; ++index) {
        // A clocked input that has fallen a whole frame behind (a slow
        // drawing) pushes its last picture again, so that the media time
        // keeps step with the clock instead of slowing down.
        const bool behind = clocked_ && WaitUntilDue(index / input_.fps, video_) >= 1 / input_.fps;
        if (from_file_) WaitForShortQueue(queued_frames);
        if (stop_) break;
        if (behind && read_one) {
            ++video_.repeated;
        } else if (!(planar ? input_.video->ReadPlanes(index, planes) : input_.video->ReadFrame(index, frame))) {
            break;
        }
        read_one = true;
        const auto push_start = Clock::now();
        const int taken = planar ? encoder_.PushVideoYUV420Data(
                                       width, height, planes.data[0], static_cast<unsigned int>(planes.stride[0]),
                                       planes.data[1], static_cast<unsigned int>(planes.stride[1]), planes.data[2],
                                       static_cast<unsigned int>(planes.stride[2]))
                                 : encoder_.PushVideoRGBData(width, height, width * 4, frame.data());
        NotePushTime(push_start, video_);
        if (taken != 1) {
            ++video_.refused;
            break;
        }
        ++video_.pushed;
        if (from_file_ && input_.audio && video_.pushed >= audio_awaits_frames_) NoteVideoProgress();
    }
    video_ended_ = true;
    NoteVideoProgress();
    encoder_.FlushVideo();
    --running_;
}

void StreamPushers::PushAudio() {
    const long long sample_limit =
        input_.duration_seconds > 0 ? std::llround(input_.duration_seconds * kAudioRate) : -1;
    const int block_samples = input_.live ? kLiveAudioBlockSamples : kFileAudioBlockSamples;
    std::vector<int16_t> block(static_cast<size_t>(block_samples) * kAudioChannels);
    long long position = 0;
    while (!stop_ && position != sample_limit) {
        int wanted = block_samples;
        if (sample_limit >= 0) wanted = static_cast<int>(std::min<long long>(wanted, sample_limit - position));
        if (clocked_) WaitUntilDue(static_cast<double>(position) / kAudioRate, audio_);
        if (from_file_) WaitForVideoToCatchUp(static_cast<double>(position) / kAudioRate);
        if (stop_) break;
        const int samples = input_.audio->ReadSamples(block.data(), wanted);
        if (samples <= 0) break;
        const auto push_start = Clock::now();
        const int taken = encoder_.PushAudioData(reinterpret_cast<const unsigned char*>(block.data()),
                                                 samples * kAudioBytesPerSample, kAudioChannels, kAudioRate);
        NotePushTime(push_start, audio_);
        if (taken != 1) {
            ++audio_.refused;
            break;
        }
        position += samples;
        audio_.pushed = position;
    }
    encoder_.FlushAudio();
    --running_;
}
