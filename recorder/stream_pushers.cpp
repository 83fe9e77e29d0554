/*
 * The pushing loops. Each stream is limited to the input's duration in
 * media time (frame count for video, sample count for audio), so that both
 * streams end at the same media time. Each thread flushes its stream when it
 * ends, whatever the reason: a flush after a stop does no harm.
 */
#include "stream_pushers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

StreamPushers::StreamPushers(CVantrope& encoder, MediaInput& input) : encoder_(encoder), input_(input) {}

StreamPushers::~StreamPushers() {
    RequestStop();
    Join();
}

void StreamPushers::Start() {
    start_ = Clock::now();
    running_ = input_.audio ? 2 : 1;
    video_thread_ = std::thread([this] { PushVideo(); });
    if (input_.audio) audio_thread_ = std::thread([this] { PushAudio(); });
}

void StreamPushers::RequestStop() { stop_ = true; }

bool StreamPushers::Finished() const { return running_ == 0; }

void StreamPushers::Join() {
    if (video_thread_.joinable()) video_thread_.join();
    if (audio_thread_.joinable()) audio_thread_.join();
}

std::string StreamPushers::SourceFailure() const {
    if (!input_.video->Failure().empty()) return input_.video->Failure();
    if (input_.audio) return input_.audio->Failure();
    return {};
}

double StreamPushers::WaitUntilDue(double seconds, PushStats& stats) {
    const auto due = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stop_) {
        const auto now = Clock::now();
        if (now >= due) {
            const double late = std::chrono::duration<double>(now - due).count();
            stats.latest_push_ms = std::max(stats.latest_push_ms, late * 1000);
            return late;
        }
        std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(50)));
    }
    return 0;
}

void StreamPushers::PushVideo() {
    const long long frame_limit =
        input_.duration_seconds > 0 ? std::llround(input_.duration_seconds * input_.fps) : -1;
    const unsigned int stride = static_cast<unsigned int>(input_.width) * 4;
    std::vector<unsigned char> frame;
    for (long long index = 0; !stop_ && index != frame_limit; ++index) {
        // A live input that has fallen a whole frame behind its clock (a slow
        // screen grab) pushes its last picture again, so that the media time
        // keeps step with the clock instead of slowing down.
        const bool behind = input_.live && WaitUntilDue(index / input_.fps, video_stats_) >= 1 / input_.fps;
        if (stop_) break;
        if (behind && !frame.empty()) {
            ++video_stats_.repeated;
        } else if (!input_.video->ReadFrame(index, frame)) {
            break;
        }
        const auto push_start = Clock::now();
        const int taken = encoder_.PushVideoRGBData(static_cast<unsigned int>(input_.width),
                                                    static_cast<unsigned int>(input_.height), stride,
                                                    frame.data());
        video_stats_.longest_push_ms = std::max(video_stats_.longest_push_ms, MillisecondsSince(push_start));
        if (taken != 1) {
            ++video_stats_.refused;
            break;
        }
        ++video_stats_.pushed;
    }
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
        if (input_.live) WaitUntilDue(static_cast<double>(position) / kAudioRate, audio_stats_);
        if (stop_) break;
        const int samples = input_.audio->ReadSamples(block.data(), wanted);
        if (samples <= 0) break;
        const auto push_start = Clock::now();
        const int taken = encoder_.PushAudioData(reinterpret_cast<const unsigned char*>(block.data()),
                                                 samples * kAudioBytesPerSample, kAudioChannels, kAudioRate);
        audio_stats_.longest_push_ms = std::max(audio_stats_.longest_push_ms, MillisecondsSince(push_start));
        if (taken != 1) {
            ++audio_stats_.refused;
            break;
        }
        position += samples;
        audio_stats_.pushed = position;
    }
    encoder_.FlushAudio();
    --running_;
}
