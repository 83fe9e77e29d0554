/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Files written by our producer SDK driven directly through its pins: what
 * libavformat finds in them, and how the job's settings show in them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_media.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;
using sdk_driver::Status;

// What one encode left: the job's events as they stood when Start and End
// returned, and what libavformat finds in the file.
struct Encoded {
    int started_when_start_returned = 0;
    int finished_when_end_returned = 0;
    bool events_on_caller = false;
    media_probe::FileFacts file;
};

// Sends the samples of a job that has started.
using Feed = std::function<void(DirectJob&, const JobOptions&)>;

// Seconds of pattern and tone, interleaved as the library paces them.
Feed Pattern(double seconds) {
    return [seconds](DirectJob& job, const JobOptions& options) {
        sdk_driver::FeedPattern(job, options, static_cast<int>(seconds * options.fps + 0.5));
    };
}

// How the job's streams end: end of stream on every pin, or left to the
// release (the feed may have ended its streams itself).
enum class Ending { kEndOfStream, kReleaseOnly };

// A step that failed fails the test; its file counts as not opened.
Encoded Failed(const std::string& step, Status status) {
    ADD_FAILURE() << step << " failed: " << status;
    Encoded encoded;
    encoded.file.error = step + " failed";
    return encoded;
}

class SdkEncode : public sdk_driver::SdkJobTest {
protected:
    // Sets up and starts a job, lets `feed` send its samples, ends its
    // streams, gives the job up and reads the file back.
    Encoded Encode(const JobOptions& options, const Feed& feed, Ending ending = Ending::kEndOfStream) {
        Encoded encoded;
        DirectJob job(sdk_, options);
        if (job.setup_status() < 0) {
            return Failed("the set-up", job.setup_status());
        }
        const Status started = job.Start();
        if (started < 0) {
            return Failed("Start", started);
        }
        encoded.started_when_start_returned = job.events().started;
        feed(job, options);
        if (HasFatalFailure()) {
            return Failed("the feed", 0);
        }
        if (ending == Ending::kEndOfStream) {
            const Status ended = job.End();
            if (ended < 0) {
                return Failed("End", ended);
            }
            encoded.finished_when_end_returned = job.events().finished;
        }
        encoded.events_on_caller = job.events().delivered_on_caller;
        job.Release();
        // As a file, whatever its name looks like.
        encoded.file = media_probe::Probe("file:" + options.filename);
        return encoded;
    }

    JobOptions VideoOnly(const std::string& name) {
        JobOptions options = Options(name);
        options.audio = false;
        return options;
    }
};

TEST_F(SdkEncode, TenSecondsGiveAPlayableFileWithBothStreams) {
    const Encoded encoded = Encode(Options("ten.rm"), Pattern(10.0));
    EXPECT_EQ(encoded.started_when_start_returned, 1) << "event 0 comes before start returns";
    EXPECT_EQ(encoded.finished_when_end_returned, 1) << "event 1 comes before the last end of stream returns";
    EXPECT_FALSE(encoded.events_on_caller) << "events come from the SDK's own thread";
    const media_probe::FileFacts& facts = encoded.file;
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.codec, "rv20");
    EXPECT_EQ(facts.video.width, 320);
    EXPECT_EQ(facts.video.height, 240);
    EXPECT_EQ(facts.video.packet_ms.size(), 250u);
    EXPECT_NEAR(facts.video.end_ms, 10000, 40);
    EXPECT_EQ(facts.audio.codec, "ac3");
    EXPECT_EQ(facts.audio.sample_rate, 44100);
    EXPECT_EQ(facts.audio.channels, 2);
    EXPECT_NEAR(facts.audio.end_ms, facts.video.end_ms, 50);
}

TEST_F(SdkEncode, KeyFramesComeAtTheKeyFrameInterval) {
    JobOptions options = VideoOnly("keys.rm");
    options.key_frame_interval_s = 1.0;
    const media_probe::FileFacts facts = Encode(options, Pattern(4.0)).file;
    ASSERT_TRUE(facts.opened) << facts.error;
    // And the last frame closes the video as a key frame.
    EXPECT_EQ(facts.video.key_frames, (std::vector<int>{0, 25, 50, 75, 99}));
}

TEST_F(SdkEncode, ReleaseWithoutEndOfStreamFinishesTheFile) {
    const media_probe::FileFacts facts = Encode(Options("released.rm"), Pattern(2.0), Ending::kReleaseOnly).file;
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), 50u);
    EXPECT_NEAR(facts.video.end_ms, 2000, 40);
    EXPECT_NEAR(facts.audio.end_ms, 2000, 50);
}

// While the job runs, what it accepted reaches the file within about a
// second, also while the audio pin stays silent.
TEST_F(SdkEncode, TheFileIsFlushedWhileTheJobRuns) {
    for (bool feed_audio : {true, false}) {
        const Feed feed_and_watch = [feed_audio](DirectJob& job, const JobOptions& options) {
            JobOptions fed = options;
            fed.audio = feed_audio;
            Pattern(3.0)(job, fed);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::size_t frames_on_disk = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                frames_on_disk = media_probe::Probe(options.filename).video.packet_ms.size();
                if (frames_on_disk >= 45) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_GE(frames_on_disk, 45u) << "of 75 frames accepted, audio " << (feed_audio ? "fed" : "silent");
        };
        Encode(Options(feed_audio ? "flushed.rm" : "flushed_silent_audio.rm"), feed_and_watch, Ending::kReleaseOnly);
    }
}

// The file destination writes a local file whatever its name looks like.
TEST_F(SdkEncode, AFileNameThatLooksLikeAUrlIsStillAFile) {
    JobOptions options = VideoOnly("unused");
    options.filename = "pipe:vantropeu_producer_" + std::to_string(getpid()) + ".rm";
    files_.push_back(options.filename);
    const media_probe::FileFacts facts = Encode(options, Pattern(0.4)).file;
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), 10u);
}

struct FrameSizeCase {
    int width;
    int height;
    int coded_width;
    int coded_height;
};

class SdkFrameSizes : public SdkEncode, public ::testing::WithParamInterface<FrameSizeCase> {};

// Sizes the codec cannot take directly are cut to multiples of 4.
TEST_P(SdkFrameSizes, EveryAcceptedSizeGivesAPlayableFile) {
    const FrameSizeCase size = GetParam();
    JobOptions options = VideoOnly("size.rm");
    options.width = size.width;
    options.height = size.height;
    options.audience = 18;
    const media_probe::FileFacts facts = Encode(options, Pattern(0.4)).file;
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.width, size.coded_width);
    EXPECT_EQ(facts.video.height, size.coded_height);
    EXPECT_EQ(facts.video.packet_ms.size(), 10u);
    // Flipped upright, cropped at the right and the bottom.
    int width = 0;
    int height = 0;
    const auto pictures = media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), 10u);
    const std::vector<std::uint8_t> pushed = test_media::PatternPicture(size.width, size.height, 9);
    EXPECT_GE(test_media::Psnr(pictures[9], width, pushed, size.width, size.coded_width, size.coded_height), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SdkFrameSizes,
                         ::testing::Values(FrameSizeCase{16, 16, 16, 16}, FrameSizeCase{19, 18, 16, 16},
                                           FrameSizeCase{321, 243, 320, 240}, FrameSizeCase{640, 480, 640, 480},
                                           FrameSizeCase{1920, 1080, 1920, 1080},
                                           FrameSizeCase{1080, 1920, 1080, 1920}),
                         [](const ::testing::TestParamInfo<FrameSizeCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Noise is the hardest picture there is: at the largest size even the
// coarsest quantiser leaves frames too large for one RealMedia packet. The
// encode goes on, and every frame is in the file, split over packets.
TEST_F(SdkEncode, NoiseAtTheLargestSizeNeitherFailsNorBreaksTheFile) {
    JobOptions options = VideoOnly("noise.rm");
    options.width = 1920;
    options.height = 1080;
    options.audience = 18;
    const Feed noise = [](DirectJob& job, const JobOptions&) {
        std::vector<std::uint8_t> frame(1920u * 1080u * 4u);
        std::uint32_t state = 12345;
        for (int i = 0; i < 4; ++i) {
            for (std::uint8_t& byte : frame) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<std::uint8_t>(state >> 24);
            }
            ASSERT_GE(
                job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * 40, i * 40 + 40),
                0);
        }
        ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, 160, 210, producer::kSampleEndOfStream), 0);
    };
    const media_probe::FileFacts facts = Encode(options, noise, Ending::kReleaseOnly).file;
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), 4u);
}

// The library's two writers call the pins from their own threads; the
// pins take samples from both at once.
TEST_F(SdkEncode, BothPinsTakeSamplesFromTwoThreadsAtOnce) {
    constexpr int kFrames = 75;
    const Feed two_threads = [](DirectJob& job, const JobOptions&) {
        std::atomic<int> refused{0};
        std::thread audio([&] {
            for (int sent = 0; sent < kFrames * 44100 / 25; sent += 1024) {
                refused += job.SendAudio(1024) < 0 ? 1 : 0;
            }
        });
        for (int i = 0; i < kFrames; ++i) {
            refused += job.SendFrame(i) < 0 ? 1 : 0;
        }
        audio.join();
        EXPECT_EQ(refused, 0);
    };
    const media_probe::FileFacts facts = Encode(Options("two_threads.rm"), two_threads).file;
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(kFrames));
    EXPECT_NEAR(facts.audio.end_ms, facts.video.end_ms, 60);
}

// The file's time line follows the frame count at the pin's rate, so a
// rate of whole milliseconds per frame that does not divide a second (the
// library's 33 ms at 30 fps) still plays at its true speed.
TEST_F(SdkEncode, FractionalFrameRatesPlayAtTheirRate) {
    for (double fps : {29.969999313354492, 30.0, 12.5}) {
        JobOptions options = VideoOnly("rate.rm");
        options.fps = fps;
        const media_probe::FileFacts facts = Encode(options, Pattern(2.0)).file;
        ASSERT_TRUE(facts.opened) << facts.error;
        const std::size_t frames = facts.video.packet_ms.size();
        EXPECT_EQ(frames, static_cast<std::size_t>(2.0 * fps + 0.5)) << fps;
        EXPECT_NEAR(facts.video.packet_ms.back(), (frames - 1) * 1000.0 / fps, 1.0) << fps;
    }
}

}  // namespace
