/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "vantrope_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "test_media.h"
#include "vantropeu.h"

namespace vantrope_host {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
// Samples per channel in one push: 1024 stereo samples of 16 bits make 4096 bytes.
constexpr int kBlockSamples = 1024;
constexpr auto kDeadline = std::chrono::seconds(120);

using Clock = std::chrono::steady_clock;

// Widens byte by byte with no decoding, so only ASCII text keeps its meaning.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Sleeps until a point measured from the common start, not for an interval, so time spent making
// or pushing data doesn't add up as drift. Without feed.live it returns at once and the host
// pushes as fast as the encoder accepts.
void WaitUntilMediaTime(const Feed& feed, Clock::time_point start, double seconds) {
    if (feed.live) {
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
}

void PushAudio(CVantrope& encoder, const Feed& feed, Clock::time_point start) {
    const std::int64_t total = static_cast<std::int64_t>(feed.seconds * kSampleRate);
    for (std::int64_t sent = 0; sent < total;) {
        // The last block may be short: 3 s is 132300 samples, which is 129 full blocks and one of
        // 204.
        const int count = static_cast<int>(std::min<std::int64_t>(kBlockSamples, total - sent));
        WaitUntilMediaTime(feed, start, static_cast<double>(sent) / kSampleRate);
        const std::vector<std::int16_t> pcm = test_media::Tone(count, 1000.0, 0.25, kChannels, kSampleRate, sent);
        if (encoder.PushAudioData(reinterpret_cast<const unsigned char*>(pcm.data()), count * 2 * kChannels, kChannels,
                                  kSampleRate) != 1) {
            return;
        }
        sent += count;
    }
}

// Returns how many frames the encoder accepted; a refused frame i isn't counted, so i is the
// count.
int PushVideo(CVantrope& encoder, const Feed& feed, Clock::time_point start) {
    // Rounds to the nearest frame: 3 s at 30000/1001 is 89.91, which gives 90 where truncation
    // would give 89.
    const int frames = static_cast<int>(feed.seconds * feed.fps + 0.5);
    for (int i = 0; i < frames; ++i) {
        WaitUntilMediaTime(feed, start, i / feed.fps);
        const std::vector<std::uint8_t> frame = test_media::PatternFrame(feed.width, feed.height, i);
        if (encoder.PushVideoRGBData(feed.width, feed.height, feed.width * 4, frame.data()) != 1) {
            return i;
        }
        if (feed.after_frame) {
            feed.after_frame(i);
        }
        // Checked after the push, so a value of 40 stops with 41 frames accepted. A negative value
        // matches no frame.
        if (i == feed.stop_after_frame) {
            encoder.Stop();
            return i + 1;
        }
    }
    return frames;
}

}  // namespace

std::string TempFile(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vantropeu_host_" + std::to_string(getpid()) + "_" + name;
}

Outcome Record(const Feed& feed) {
    Outcome outcome;
    CVantrope encoder;
    const std::u16string path = Utf16(feed.path);
    encoder.SetOutputPath(path.c_str());
    encoder.SetVideoSize(feed.width, feed.height);
    encoder.SetVideoFps(static_cast<float>(feed.fps));
    if (feed.audience != nullptr) {
        const std::u16string audience = Utf16(feed.audience);
        encoder.SetAudiences(audience.c_str());
    }
    if (feed.video_codec != nullptr) {
        encoder.SetVideoCodec(feed.video_codec);
    }
    outcome.encode_result = encoder.Encode(feed.audio ? 1 : 0, nullptr);
    if (outcome.encode_result != 1) {
        outcome.last_error = encoder.GetLastError();
        outcome.failed_step = encoder.GetFailedStep();
        outcome.failure_reason = encoder.GetFailureReason();
        return outcome;
    }
    // Both threads pace themselves from this one instant, which keeps live audio and video
    // aligned.
    const Clock::time_point start = Clock::now();
    std::thread audio;
    if (feed.audio) {
        audio = std::thread([&] { PushAudio(encoder, feed, start); });
    }
    outcome.frames_pushed = PushVideo(encoder, feed, start);
    // The thread uses encoder, feed and start by reference, and its last block must be in before
    // the flushes below.
    if (audio.joinable()) {
        audio.join();
    }
    // A feed with a stop frame skips the flushes, since PushVideo ends that encode with Stop.
    if (feed.stop_after_frame < 0) {
        encoder.FlushVideo();
        encoder.FlushAudio();
    }
    const Clock::time_point deadline = Clock::now() + kDeadline;
    while (encoder.DetectEncodeDone() != 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked again because the loop also ends at the deadline; done then stays false.
    outcome.done = encoder.DetectEncodeDone() == 1;
    outcome.last_error = encoder.GetLastError();
    return outcome;
}

}  // namespace vantrope_host
