/*
 * The order of packets in files of our producer SDK driven directly
 * through its pins by a host that pushes as fast as it can: the SDK
 * interleaves by media time even when one stream is pushed far ahead of
 * the other (audio is cheap to encode, video is not), a stream that gets
 * no samples holds the other back only for a moment, and streams pushed
 * to different lengths still end together in the file.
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
#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

constexpr double kMaxGapS = 0.5;

class SdkInterleave : public sdk_driver::SdkJobTest {};

// Video and audio pushed from a thread each, as fast as the pins take them.
struct PushCase {
    const char* name;
    int width;
    int height;
    double video_s;
    double audio_s;
};

void PrintTo(const PushCase& input, std::ostream* out) { *out << input.name; }

class SdkFastPush : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(SdkFastPush, PacketsAreInTimeOrderAndTheStreamsEndTogether) {
    const PushCase& input = GetParam();
    JobOptions options = Options(std::string(input.name) + ".rm");
    options.width = input.width;
    options.height = input.height;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.Start(), 0);
    std::thread audio([&] {
        const int total = static_cast<int>(input.audio_s * options.sample_rate);
        for (int sent = 0; sent < total; sent += 1024) {
            ASSERT_GE(job.SendAudio(std::min(1024, total - sent)), 0);
        }
    });
    for (int i = 0; i < static_cast<int>(input.video_s * options.fps); ++i) {
        ASSERT_GE(job.SendFrame(i), 0);
    }
    audio.join();
    ASSERT_GE(job.End(), 0);
    job.Release();

    const std::vector<file_readers::Packet> packets = file_readers::PacketList(options.filename);
    ASSERT_FALSE(packets.empty());
    EXPECT_LE(file_readers::LargestOrderGap(packets), kMaxGapS);
    const file_readers::StreamEnds ends = file_readers::Ends(packets);
    EXPECT_NEAR(ends.video_s, input.video_s, 0.05);
    EXPECT_NEAR(ends.audio_s, ends.video_s, kMaxGapS);
}

// Audio is cheap to encode and runs ahead of larger video; audio pushed
// further than the video is left out beyond the video's end.
const PushCase kPushCases[] = {
    {"audio_ahead_of_slower_video", 640, 480, 4.0, 4.0},
    {"audio_longer_than_video", 320, 240, 2.0, 5.0},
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
