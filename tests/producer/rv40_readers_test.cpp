/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Every reader our users open files with reads our SDK's RealVideo 4 files:
 * libavcodec decodes every frame without an error message; GStreamer's
 * decodebin, mpv and VLC play them to the end with every picture and seek
 * in them; mkvmerge rewrites them whole and split at a key frame, and the
 * rewritten files decode as the original does. A reader that is not
 * installed is skipped (scripts/install-deps.sh installs them all).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "file_readers.h"
#include "media_probe.h"
#include "player_readers.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

// Four seconds of 176x144 at 25 fps with sound, a key frame every second,
// so that a seek has key frames to land on; small, since each test
// program records it once and our encoder takes its time.
constexpr double kSeconds = 4.0;
constexpr double kFps = 25.0;
constexpr int kFrames = static_cast<int>(kSeconds * kFps);
constexpr double kKeyFrameIntervalS = 1.0;
// Between key frames, and between two pictures: the pictures from it on
// begin with the 63rd.
constexpr double kSeekS = 2.5;
constexpr int kPicturesFromSeek = kFrames - 63;

class Rv40Readers : public ::testing::Test {
protected:
    // One file for every reader: our encoder takes its time.
    static void SetUpTestSuite() {
        sdk_driver::SdkLibrary sdk;
        ASSERT_TRUE(sdk.loaded()) << sdk.error();
        JobOptions options;
        options.filename = sdk_driver::TempFile("rv40_readers.rm");
        options.width = 176;
        options.height = 144;
        options.fps = kFps;
        options.key_frame_interval_s = kKeyFrameIntervalS;
        options.video_codec = "rv40";
        DirectJob job(sdk, options);
        ASSERT_GE(job.Start(), 0);
        sdk_driver::FeedPattern(job, options, kFrames);
        ASSERT_GE(job.End(), 0);
        job.Release();
        path_ = options.filename;
    }
    static void TearDownTestSuite() {
        if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) std::remove(path_.c_str());
    }
    void SetUp() override {
        ASSERT_FALSE(path_.empty()) << "the rv40 file was not recorded";
        const media_probe::FileFacts facts = media_probe::Probe(path_);
        ASSERT_EQ(facts.video.codec, "rv40");
        ASSERT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(kFrames));
    }

    static std::string path_;
};

std::string Rv40Readers::path_;

// libavcodec, which ffmpeg, mpv, VLC and GStreamer's avdec_rv40 decode with.
TEST_F(Rv40Readers, LibavcodecDecodesEveryFrameWithoutAnErrorMessage) {
    const media_probe::CountedPictures decoded = media_probe::DecodePicturesCountingErrors(path_);
    EXPECT_EQ(decoded.error_messages, 0);
    EXPECT_EQ(decoded.pictures.size(), static_cast<std::size_t>(kFrames));
}

TEST_F(Rv40Readers, GstreamerDecodebinPlaysToTheEndAndSeeks) {
    const file_readers::DecodedMedia played = file_readers::GstreamerDecoded(path_);
    EXPECT_TRUE(played.played);
    EXPECT_EQ(played.pictures, kFrames);
    EXPECT_NEAR(played.sound_s, kSeconds, 0.1);
    const std::vector<double> targets = {kSeekS, 1.0, 3.9};
    const std::vector<double> landings = file_readers::GstreamerSeekLandings(path_, true, targets);
    ASSERT_EQ(landings.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // On the key frame at or before the target.
        EXPECT_LE(landings[i], targets[i] + 0.001) << "seek to " << targets[i];
        EXPECT_GT(landings[i], targets[i] - kKeyFrameIntervalS - 0.001) << "seek to " << targets[i];
    }
}

TEST_F(Rv40Readers, MpvPlaysEveryPictureAndSeeksToThePicture) {
    if (!player_readers::Installed("mpv")) GTEST_SKIP() << "mpv is not installed";
    const player_readers::Decoded whole = player_readers::MpvDecoded(path_, 0.0);
    EXPECT_TRUE(whole.ran) << whole.errors;
    EXPECT_EQ(whole.pictures, kFrames);
    EXPECT_EQ(whole.errors, "");
    // mpv decodes from the key frame before and shows from the target on.
    const player_readers::Decoded seeked = player_readers::MpvDecoded(path_, kSeekS);
    EXPECT_TRUE(seeked.ran) << seeked.errors;
    EXPECT_EQ(seeked.pictures, kPicturesFromSeek);
    EXPECT_EQ(seeked.errors, "");
}

// VLC's transcoding gives out every picture but its last two, of our rv20
// files alike: it holds them back when the input ends.
constexpr int kVlcPicturesHeldAtTheEnd = 2;

TEST_F(Rv40Readers, VlcPlaysToTheEndAndSeeksToTheKeyFrameBefore) {
    if (!player_readers::Installed("cvlc")) GTEST_SKIP() << "VLC (cvlc) is not installed";
    const player_readers::Decoded whole = player_readers::VlcDecoded(path_, 0.0);
    EXPECT_TRUE(whole.ran) << whole.errors;
    EXPECT_GE(whole.pictures, kFrames - kVlcPicturesHeldAtTheEnd);
    EXPECT_LE(whole.pictures, kFrames);
    EXPECT_EQ(whole.errors, "");
    const player_readers::Decoded seeked = player_readers::VlcDecoded(path_, kSeekS);
    EXPECT_TRUE(seeked.ran) << seeked.errors;
    EXPECT_GE(seeked.pictures, kPicturesFromSeek - kVlcPicturesHeldAtTheEnd);
    EXPECT_LE(seeked.pictures, kPicturesFromSeek + static_cast<int>(kKeyFrameIntervalS * kFps));
    EXPECT_EQ(seeked.errors, "");
}

TEST_F(Rv40Readers, MkvmergeRewritesItWholeAndSplitAtAKeyFrame) {
    if (!player_readers::Installed("mkvmerge")) GTEST_SKIP() << "mkvmerge is not installed";
    const std::string stem = sdk_driver::TempFile("rv40_readers_mkvmerge");
    const player_readers::Rewritten whole = player_readers::MkvmergeRewrite(path_, stem, 0.0);
    EXPECT_EQ(whole.status, 0) << whole.output;
    ASSERT_EQ(whole.parts.size(), 1u);
    const media_probe::FileFacts original = media_probe::Probe(path_);
    const media_probe::FileFacts rewritten = media_probe::Probe(whole.parts[0]);
    EXPECT_EQ(rewritten.video.codec, "rv40");
    EXPECT_EQ(rewritten.video.key_frames, original.video.key_frames);
    const media_probe::CountedPictures decoded = media_probe::DecodePicturesCountingErrors(whole.parts[0]);
    EXPECT_EQ(decoded.error_messages, 0);
    EXPECT_EQ(decoded.pictures.size(), static_cast<std::size_t>(kFrames));
    std::remove(whole.parts[0].c_str());

    // Split at the first key frame from the time on: the second part
    // begins with it and holds the rest.
    const player_readers::Rewritten split = player_readers::MkvmergeRewrite(path_, stem, kSeekS);
    EXPECT_EQ(split.status, 0) << split.output;
    ASSERT_EQ(split.parts.size(), 2u);
    int split_frame = kFrames;
    for (const int key : original.video.key_frames) {
        if (key >= static_cast<int>(std::lround(kSeekS * kFps))) {
            split_frame = key;
            break;
        }
    }
    ASSERT_LT(split_frame, kFrames - 1) << "no key frame after the split time";
    const media_probe::FileFacts second = media_probe::Probe(split.parts[1]);
    ASSERT_FALSE(second.video.key_frames.empty());
    EXPECT_EQ(second.video.key_frames.front(), 0);
    EXPECT_EQ(second.video.packet_ms.size(), static_cast<std::size_t>(kFrames - split_frame));
    const media_probe::CountedPictures second_decoded = media_probe::DecodePicturesCountingErrors(split.parts[1]);
    EXPECT_EQ(second_decoded.error_messages, 0);
    EXPECT_EQ(second_decoded.pictures.size(), static_cast<std::size_t>(kFrames - split_frame));
    for (const std::string& part : split.parts) std::remove(part.c_str());
}

}  // namespace
