/*
 * The order of packets in files of our producer SDK driven directly
 * through its pins by a host that pushes as fast as it can: the SDK
 * interleaves by media time even when one stream is pushed far ahead of
 * the other (audio is cheap to encode, video is not), a stream that gets
 * no samples holds the other back only for a moment, and streams pushed
 * to different lengths still end together in the file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "file_readers.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "../support/poll.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

constexpr double kMaxGapS = 0.5;

class SdkInterleave : public sdk_driver::SdkJobTest {
protected:
    // Video and audio from a thread each, as fast as the pins take them.
    static void PushBoth(DirectJob& job, const JobOptions& options, double video_s, double audio_s) {
        std::thread audio([&] {
            const int total = static_cast<int>(audio_s * options.sample_rate);
            for (int sent = 0; sent < total; sent += 1024) {
                ASSERT_GE(job.SendAudio(std::min(1024, total - sent)), 0);
            }
        });
        for (int i = 0; i < static_cast<int>(video_s * options.fps); ++i) {
            ASSERT_GE(job.SendFrame(i), 0);
        }
        audio.join();
    }
    // The file's packets are in time order and its streams end together,
    // the video where it was pushed to.
    static void ExpectInterleavedEndingTogether(const std::string& path, double video_s) {
        const std::vector<file_readers::Packet> packets = file_readers::PacketList(path);
        ASSERT_FALSE(packets.empty());
        EXPECT_LE(file_readers::LargestOrderGap(packets), kMaxGapS);
        const file_readers::StreamEnds ends = file_readers::Ends(packets);
        EXPECT_NEAR(ends.video_s, video_s, 0.05);
        EXPECT_NEAR(ends.audio_s, ends.video_s, kMaxGapS);
    }
};

TEST_F(SdkInterleave, AudioPushedAheadOfSlowerVideoIsStillInterleavedByTime) {
    JobOptions options = Options("ahead.rm");
    options.width = 640;
    options.height = 480;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.Start(), 0);
    PushBoth(job, options, 4.0, 4.0);
    ASSERT_GE(job.End(), 0);
    job.Release();
    ExpectInterleavedEndingTogether(options.filename, 4.0);
}

TEST_F(SdkInterleave, StreamsPushedToDifferentLengthsEndTogether) {
    JobOptions options = Options("uneven.rm");
    DirectJob job(sdk_, options);
    ASSERT_GE(job.Start(), 0);
    PushBoth(job, options, 2.0, 5.0);
    ASSERT_GE(job.End(), 0);
    job.Release();
    ExpectInterleavedEndingTogether(options.filename, 2.0);
}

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
