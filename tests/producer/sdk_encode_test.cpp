/*
 * Files written by our producer SDK driven directly through its pins: what
 * libavformat finds in them, and how the job's settings show in them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <string>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_media.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

using sdk_driver::TempFile;

// Sends seconds of pattern and tone, interleaved as the library paces them.
void Feed(DirectJob& job, const JobOptions& options, double seconds) {
    sdk_driver::FeedPattern(job, options, static_cast<int>(seconds * options.fps + 0.5));
}

class SdkEncode : public sdk_driver::SdkJobTest {};

TEST_F(SdkEncode, TenSecondsGiveAPlayableFileWithBothStreams) {
    const JobOptions options = Options("ten.rm");
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    EXPECT_EQ(job.events().started, 1) << "event 0 comes before start returns";
    Feed(job, options, 10.0);
    ASSERT_GE(job.End(), 0);
    EXPECT_EQ(job.events().finished, 1) << "event 1 comes before the last end of stream returns";
    EXPECT_FALSE(job.events().delivered_on_caller) << "events come from the SDK's own thread";
    job.Release();

    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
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

}  // namespace

namespace {

TEST_F(SdkEncode, KeyFramesComeAtTheKeyFrameInterval) {
    JobOptions options = Options("keys.rm");
    options.audio = false;
    options.key_frame_interval_s = 1.0;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    Feed(job, options, 4.0);
    ASSERT_GE(job.End(), 0);
    job.Release();
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.key_frames, (std::vector<int>{0, 25, 50, 75}));
}

// A job released without end of stream still finishes its file.
TEST_F(SdkEncode, ReleaseWithoutEndOfStreamFinishesTheFile) {
    const JobOptions options = Options("released.rm");
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        Feed(job, options, 2.0);
    }
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), 50u);
    EXPECT_NEAR(facts.video.end_ms, 2000, 40);
    EXPECT_NEAR(facts.audio.end_ms, 2000, 50);
}

// While the job runs, what it accepted reaches the file within about a
// second, also while the audio pin stays silent.
TEST_F(SdkEncode, TheFileIsFlushedWhileTheJobRuns) {
    for (bool feed_audio : {true, false}) {
        JobOptions options = Options(feed_audio ? "flushed.rm" : "flushed_silent_audio.rm");
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        JobOptions fed = options;
        fed.audio = feed_audio;
        Feed(job, fed, 3.0);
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
        job.Release();
    }
}

// The file destination writes a local file whatever its name looks like.
TEST_F(SdkEncode, AFileNameThatLooksLikeAUrlIsStillAFile) {
    JobOptions options = Options("unused");
    options.filename = "pipe:vantropeu_producer_" + std::to_string(getpid()) + ".rm";
    files_.push_back(options.filename);
    options.audio = false;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    Feed(job, options, 0.4);
    ASSERT_GE(job.End(), 0);
    job.Release();
    const media_probe::FileFacts facts = media_probe::Probe("file:" + options.filename);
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
    JobOptions options = Options("size.rm");
    options.width = size.width;
    options.height = size.height;
    options.audio = false;
    options.audience = 18;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    Feed(job, options, 0.4);
    ASSERT_GE(job.End(), 0);
    job.Release();
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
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

}  // namespace

namespace {

// Noise is the hardest picture there is: at the largest size even the
// coarsest quantiser leaves frames too large for one RealMedia packet. The
// encode goes on, and the file plays.
TEST_F(SdkEncode, NoiseAtTheLargestSizeNeitherFailsNorBreaksTheFile) {
    JobOptions options = Options("noise.rm");
    options.width = 1920;
    options.height = 1080;
    options.audio = false;
    options.audience = 18;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    std::vector<std::uint8_t> frame(1920u * 1080u * 4u);
    std::uint32_t state = 12345;
    for (int i = 0; i < 4; ++i) {
        for (std::uint8_t& byte : frame) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        ASSERT_GE(job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * 40, i * 40 + 40), 0);
    }
    ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, 160, 210, producer::kSampleEndOfStream), 0);
    job.Release();
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_LE(facts.video.packet_ms.size(), 4u);
}

}  // namespace

namespace {

// The library's two writers call the pins from their own threads; the
// pins take samples from both at once.
TEST_F(SdkEncode, BothPinsTakeSamplesFromTwoThreadsAtOnce) {
    const JobOptions options = Options("two_threads.rm");
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    constexpr int kFrames = 75;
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
    ASSERT_GE(job.End(), 0);
    job.Release();
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(kFrames));
    EXPECT_NEAR(facts.audio.end_ms, facts.video.end_ms, 60);
}

}  // namespace

namespace {

// The file's time line follows the frame count at the pin's rate, so a
// rate of whole milliseconds per frame that does not divide a second (the
// library's 33 ms at 30 fps) still plays at its true speed.
TEST_F(SdkEncode, FractionalFrameRatesPlayAtTheirRate) {
    for (double fps : {29.969999313354492, 30.0, 12.5}) {
        JobOptions options = Options("rate.rm");
        options.audio = false;
        options.fps = fps;
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        Feed(job, options, 2.0);
        ASSERT_GE(job.End(), 0);
        job.Release();
        const media_probe::FileFacts facts = media_probe::Probe(options.filename);
        ASSERT_TRUE(facts.opened) << facts.error;
        const std::size_t frames = facts.video.packet_ms.size();
        EXPECT_EQ(frames, static_cast<std::size_t>(2.0 * fps + 0.5)) << fps;
        EXPECT_NEAR(facts.video.packet_ms.back(), (frames - 1) * 1000.0 / fps, 1.0) << fps;
    }
}

}  // namespace
