/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Recordings driven in-process through the recorder's session with inputs
// made for the test: how the pushing threads keep a live input in step with
// the clock, and how a file input is pushed as fast as the encoder takes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "child_process.h"
#include "media_probe.h"
#include "recording_session.h"

namespace {

// A picture source whose every read takes longer than two frame intervals,
// as a screen grab of a large display can.
class SlowVideo : public VideoSource {
public:
    SlowVideo(int width, int height, std::chrono::milliseconds read_time)
        : width_(width), height_(height), read_time_(read_time) {}
    bool ReadFrame(long long index, FrameBuffer& frame) override {
        std::this_thread::sleep_for(read_time_);
        frame.assign(static_cast<size_t>(width_) * height_ * 4, static_cast<unsigned char>(index * 16));
        ++reads;
        return true;
    }
    std::atomic<int> reads{0};

private:
    int width_, height_;
    std::chrono::milliseconds read_time_;
};

class SilenceAudio : public AudioSource {
public:
    int ReadSamples(int16_t* samples, int count) override {
        std::fill_n(samples, count * kAudioChannels, int16_t{0});
        return count;
    }
};

class RecordingSession : public testing::Test {
protected:
    void SetUp() override {
        // The session runs in this program, which sits beside the producer SDK.
        if (!SdkBesideThisProgram()) {
            GTEST_SKIP() << "the producer SDK is not built beside this test program";
        }
        folder_ = MakeScratchFolder("session");
        ASSERT_FALSE(folder_.empty());
        options_.output_path = folder_ + "/out.rm";
    }
    void TearDown() override {
        unlink(options_.output_path.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    static bool SdkBesideThisProgram() {
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return false;
        std::string folder(path, static_cast<size_t>(length));
        folder = folder.substr(0, folder.find_last_of('/'));
        return access((folder + "/real/tools/encsession.so").c_str(), R_OK) == 0;
    }

    RecorderOptions options_;
    std::string folder_;
};

TEST_F(RecordingSession, SlowLiveInputRepeatsPicturesToKeepStepWithTheClock) {
    constexpr double kFps = 10;
    auto video = std::make_unique<SlowVideo>(160, 120, std::chrono::milliseconds(250));
    SlowVideo* slow = video.get();
    MediaInput input;
    input.video = std::move(video);
    input.audio = std::make_unique<SilenceAudio>();
    input.width = 160;
    input.height = 120;
    input.fps = kFps;
    input.live = true;
    input.duration_seconds = 1;
    input.description = "a slow source";

    const RecordingResult result = RecordInput(options_, input, RecordingControls{});
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.video.pushed, 10);
    // Each read spans more than two frame intervals: far fewer than ten
    // pictures could be read, and the rest were repeats.
    EXPECT_LT(slow->reads, 10);
    EXPECT_EQ(result.video.repeated, 10 - slow->reads);

    const MediaFacts facts = ProbeMedia(options_.output_path);
    ASSERT_TRUE(facts.opened) << facts.error;
    const StreamFacts* file_video = facts.Stream("video");
    const StreamFacts* file_audio = facts.Stream("audio");
    ASSERT_NE(file_video, nullptr);
    ASSERT_NE(file_audio, nullptr);
    EXPECT_EQ(file_video->decoded_frames, 10);
    EXPECT_NEAR(file_audio->end_seconds, file_video->end_seconds, 0.05);
}

TEST_F(RecordingSession, StopRequestEndsALiveRecordingWithAPlayableFile) {
    MediaInput input;
    input.video = std::make_unique<SlowVideo>(160, 120, std::chrono::milliseconds(0));
    input.audio = std::make_unique<SilenceAudio>();
    input.width = 160;
    input.height = 120;
    input.fps = 25;
    input.live = true;
    input.description = "an endless source";  // no duration: only a stop ends it

    RecordingControls controls;
    const auto start = std::chrono::steady_clock::now();
    controls.stop_requested = [start] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(800);
    };
    const RecordingResult result = RecordInput(options_, input, controls);
    ASSERT_EQ(result.failure, "");
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(result.exit_status, kExitInterrupted);

    const MediaFacts facts = ProbeMedia(options_.output_path);
    ASSERT_TRUE(facts.opened) << facts.error;
    ASSERT_NE(facts.Stream("video"), nullptr);
    EXPECT_GT(facts.Stream("video")->decoded_frames, 0);
}

}  // namespace
