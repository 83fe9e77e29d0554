/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The order of packets in files of our producer SDK driven directly
 * through its pins by a host that pushes as fast as it can: the SDK
 * interleaves by media time even when one stream is pushed far ahead of
 * the other (audio is cheap to encode, video is not), a stream that gets
 * no samples holds the other back only for a moment, and streams pushed
 * to different lengths are in the file whole, each ending where its own
 * media ends, and play to the end of the longer one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../support/poll.h"
#include "file_readers.h"
#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

constexpr double kMaxGapS = 0.5;
// The sound decoded beyond what was pushed: the rest of the AC-3 encoder's
// last frame (1536 samples) and its delay (256).
constexpr double kMaxAudioPaddingS = (1536.0 + 256.0) / 44100.0;

class SdkInterleave : public sdk_driver::SdkJobTest {};

// Video and audio pushed from a thread each, as fast as the pins take them
// or, live, each at its media's pace: then the shorter stream ends (its pin
// is ended) while the other goes on.
struct PushCase {
    const char* name;
    int width;
    int height;
    double video_s;
    double audio_s;
    bool live = false;
};

// Waits until media_s of a live stream is due.
void AwaitMediaTime(bool live, std::chrono::steady_clock::time_point start, double media_s) {
    if (live) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(media_s)));
    }
}

void PrintTo(const PushCase& input, std::ostream* out) { *out << input.name; }

class SdkFastPush : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(SdkFastPush, PacketsAreInTimeOrderAndEveryPushedSampleIsInTheFile) {
    const PushCase& input = GetParam();
    JobOptions options = Options(std::string(input.name) + ".rm");
    options.width = input.width;
    options.height = input.height;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.Start(), 0);
    const auto start = std::chrono::steady_clock::now();
    std::thread audio([&] {
        const int total = static_cast<int>(input.audio_s * options.sample_rate);
        for (int sent = 0; sent < total; sent += 1024) {
            AwaitMediaTime(input.live, start, static_cast<double>(sent) / options.sample_rate);
            ASSERT_GE(job.SendAudio(std::min(1024, total - sent)), 0);
        }
        if (input.live && input.audio_s < input.video_s) {
            ASSERT_GE(job.EndStream(job.audio_pin()), 0);
        }
    });
    for (int i = 0; i < static_cast<int>(input.video_s * options.fps); ++i) {
        AwaitMediaTime(input.live, start, i / options.fps);
        ASSERT_GE(job.SendFrame(i), 0);
    }
    if (input.live && input.video_s < input.audio_s) {
        ASSERT_GE(job.EndStream(job.video_pin()), 0);
    }
    audio.join();
    ASSERT_GE(job.End(), 0);
    job.Release();

    const std::vector<file_readers::Packet> packets = file_readers::PacketList(options.filename);
    ASSERT_FALSE(packets.empty());
    EXPECT_LE(file_readers::LargestOrderGap(packets), kMaxGapS);

    // Every frame, and the sound to its end (its last encoder frame padded
    // with silence, and the encoder's own delay).
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    const int frames = static_cast<int>(input.video_s * options.fps);
    EXPECT_EQ(static_cast<int>(facts.video.packet_ms.size()), frames);
    int sample_rate = 0;
    const std::vector<float> sound = media_probe::DecodeAudio(options.filename, &sample_rate);
    ASSERT_GT(sample_rate, 0);
    const double sound_s = static_cast<double>(sound.size()) / sample_rate;
    EXPECT_GE(sound_s, input.audio_s);
    EXPECT_LE(sound_s, input.audio_s + kMaxAudioPaddingS);
    int width = 0;
    int height = 0;
    EXPECT_EQ(static_cast<int>(media_probe::DecodePictures(options.filename, &width, &height).size()), frames);

    // Played to the end of the longer stream.
    const file_readers::StreamEnds ends = file_readers::Ends(packets);
    EXPECT_NEAR(ends.video_s, input.video_s, 0.05);
    EXPECT_NEAR(ends.audio_s, input.audio_s, kMaxAudioPaddingS);
    const file_readers::DecodedMedia played = file_readers::GstreamerDecoded(options.filename);
    EXPECT_TRUE(played.played);
    EXPECT_EQ(played.pictures, frames);
    EXPECT_GE(played.sound_s, input.audio_s - kMaxAudioPaddingS);
    EXPECT_LE(played.sound_s, input.audio_s + kMaxAudioPaddingS);
}

// Audio is cheap to encode and runs ahead of larger video; either stream
// may be pushed further than the other.
const PushCase kPushCases[] = {
    {"audio_ahead_of_slower_video", 640, 480, 4.0, 4.0}, {"audio_longer_than_video", 320, 240, 0.5, 4.0},
    {"video_longer_than_audio", 320, 240, 4.0, 0.5},     {"live_audio_ends_first", 320, 240, 2.5, 1.0, true},
    {"live_video_ends_first", 320, 240, 1.0, 2.5, true},
};

INSTANTIATE_TEST_SUITE_P(Pushes, SdkFastPush, ::testing::ValuesIn(kPushCases),
                         [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

TEST_F(SdkInterleave, AnAudioPinThatGetsNoSamplesDoesNotHoldTheVideoBack) {
    JobOptions options = Options("silent_audio.rm");
    DirectJob job(sdk_, options);  // both pins, but only video is pushed
    ASSERT_GE(job.Start(), 0);
    for (int i = 0; i < static_cast<int>(3 * options.fps); ++i) {
        ASSERT_GE(job.SendFrame(i), 0);
    }
    // Before the end: the file on disk already holds the video.
    EXPECT_TRUE(PollUntil([&] { return file_readers::Ends(file_readers::PacketList(options.filename)).video_s >= 2.9; },
                          std::chrono::seconds(30)));
    ASSERT_GE(job.End(), 0);
    job.Release();
    const file_readers::StreamEnds ends = file_readers::Ends(file_readers::PacketList(options.filename));
    EXPECT_NEAR(ends.video_s, 3.0, 0.05);
    EXPECT_LT(ends.audio_s, 0.0);
}

}  // namespace
