/*
 * Files written by our producer SDK driven directly through its pins: what
 * libavformat finds in them, and how the job's settings show in them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "media_probe.h"
#include "sdk_driver.h"
#include "test_media.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;
using sdk_driver::SdkLibrary;

std::string TempFile(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vantropeu_producer_" + std::to_string(getpid()) + "_" + name;
}

// Sends seconds of pattern and tone, interleaved as the library paces them.
void Feed(DirectJob& job, const JobOptions& options, double seconds) {
    const int frames = static_cast<int>(seconds * options.fps + 0.5);
    const int block = 4096 / 4;  // samples of a 4096-byte stereo block
    std::int64_t audio_samples = 0;
    for (int i = 0; i < frames; ++i) {
        ASSERT_GE(job.SendFrame(i), 0) << "frame " << i;
        const std::int64_t due = static_cast<std::int64_t>((i + 1) / options.fps * options.sample_rate);
        while (options.audio && audio_samples < due) {
            const int count = static_cast<int>(std::min<std::int64_t>(block, due - audio_samples));
            ASSERT_GE(job.SendAudio(count), 0);
            audio_samples += count;
        }
    }
}

class SdkEncode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sdk_.loaded()) << sdk_.error(); }
    void TearDown() override {
        for (const std::string& file : files_) {
            if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) std::remove(file.c_str());
        }
    }
    JobOptions Options(const std::string& name) {
        JobOptions options;
        options.filename = TempFile(name);
        files_.push_back(options.filename);
        return options;
    }
    SdkLibrary sdk_;
    std::vector<std::string> files_;
};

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
