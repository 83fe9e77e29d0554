/*
 * Seeking in a file of our producer SDK: it ends with an index of the key
 * frames, which libavformat reads when it opens the file and GStreamer's
 * rmdemux needs to seek at all; a seek to any second lands on the key
 * frame at or before it, within one key-frame interval.
 */
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "file_readers.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

constexpr double kKeyFrameIntervalS = 1.0;
constexpr double kSeconds = 6.0;
const std::vector<double> kTargets = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 1.0, 0.2};

class Seek : public sdk_driver::SdkJobTest {
protected:
    void Record(const JobOptions& options) {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        sdk_driver::FeedPattern(job, options, static_cast<int>(kSeconds * options.fps));
        ASSERT_GE(job.End(), 0);
        job.Release();
    }
    JobOptions Options(const std::string& name) {
        JobOptions options = SdkJobTest::Options(name);
        options.key_frame_interval_s = kKeyFrameIntervalS;
        return options;
    }
};

void ExpectLandedWithinOneInterval(double landed, double target) {
    EXPECT_LE(landed, target + 0.001) << "seek to " << target;
    EXPECT_GE(landed, target - kKeyFrameIntervalS - 0.001) << "seek to " << target;
}

TEST_F(Seek, LibavformatReadsTheIndexAndLandsOnTheKeyFrameBefore) {
    const JobOptions options = Options("seek_ffmpeg.rm");
    Record(options);
    const file_readers::StoredHeader header = file_readers::ReadStoredHeader(options.filename);
    ASSERT_TRUE(header.parsed) << header.error;
    ASSERT_EQ(header.index.size(), 2u);
    EXPECT_GE(header.index[0].size(), static_cast<std::size_t>(kSeconds / kKeyFrameIntervalS));
    EXPECT_GE(header.index[1].size(), static_cast<std::size_t>(kSeconds));

    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, options.filename.c_str(), nullptr, nullptr), 0);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    // Entries known before a single packet is read come from the index.
    EXPECT_EQ(avformat_index_get_entries_count(format->streams[video]), static_cast<int>(header.index[0].size()));
    AVPacket* packet = av_packet_alloc();
    for (double target : kTargets) {
        const std::int64_t target_ms = static_cast<std::int64_t>(target * 1000);
        ASSERT_GE(av_seek_frame(format, video, target_ms, AVSEEK_FLAG_BACKWARD), 0) << "seek to " << target;
        double landed = -1.0;
        while (landed < 0 && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video) {
                EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY) << "seek to " << target;
                landed = static_cast<double>(packet->pts) / 1000.0;
            }
            av_packet_unref(packet);
        }
        ExpectLandedWithinOneInterval(landed, target);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
}

TEST_F(Seek, GstreamerSeeksThroughTheIndexAndLandsOnTheKeyFrameBefore) {
    const JobOptions options = Options("seek_gstreamer.rm");
    Record(options);
    const std::vector<double> landings = file_readers::GstreamerSeekLandings(options.filename, true, kTargets);
    ASSERT_EQ(landings.size(), kTargets.size());
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
        ExpectLandedWithinOneInterval(landings[i], kTargets[i]);
    }
}

}  // namespace
