/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What every file says and how other readers take it, over a table of
 * inputs recorded through CVantrope with our producer SDK: frame sizes,
 * rates (30000/1001, 60), video only, a host pushing as fast as it can (a
 * file transcode) or paced by the clock (a live capture), and a stop in
 * the middle. On each file:
 *   - interleaving: after the first 0.5 s every packet's time is within
 *     0.5 s of the latest packet of the other stream before it;
 *   - the streams end within 0.5 s of each other;
 *   - the header is true: the frame rate as ffprobe reads it, the packet
 *     count, the durations, the data size and the index offset;
 *   - GStreamer's rmdemux with a queue on each stream reaches the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "file_readers.h"
#include "vantrope_host.h"

namespace {

struct FileCase {
    const char* name;
    int width;
    int height;
    double fps;
    const char* audience;
    bool audio;
    bool live;
    double seconds;
    int stop_after_frame;
    double coded_fps;  // the rate the file states: the pin's, up to the audience's cap
};

// Cases show by name in test lists.
void PrintTo(const FileCase& input, std::ostream* out) { *out << input.name; }

constexpr double kMaxGapS = 0.5;
// A duration in the header and one summed from ffprobe's rounded packet
// times and durations differ by up to this many milliseconds.
constexpr double kMsRounding = 2.0;
constexpr double kMaxEndDifferenceS = 0.5;
constexpr auto kGstreamerLimit = std::chrono::seconds(60);

class FileTable : public ::testing::TestWithParam<FileCase> {
protected:
    void TearDown() override {
        if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) {
            std::remove(path_.c_str());
        }
    }
    std::string path_;
};

TEST_P(FileTable, IsInterleavedEndsTogetherStatesTheTruthAndPlaysInGstreamer) {
    const FileCase& input = GetParam();
    path_ = vantrope_host::TempFile(std::string(input.name) + ".rm");
    std::remove(path_.c_str());
    vantrope_host::Feed feed;
    feed.path = path_;
    feed.width = input.width;
    feed.height = input.height;
    feed.fps = input.fps;
    feed.audience = input.audience;
    feed.audio = input.audio;
    feed.live = input.live;
    feed.seconds = input.seconds;
    feed.stop_after_frame = input.stop_after_frame;
    const vantrope_host::Outcome outcome = vantrope_host::Record(feed);
    ASSERT_EQ(outcome.encode_result, 1) << std::hex << outcome.last_error;
    ASSERT_TRUE(outcome.done);

    const std::vector<file_readers::Packet> packets = file_readers::PacketList(path_);
    ASSERT_FALSE(packets.empty());
    EXPECT_LE(file_readers::LargestOrderGap(packets), kMaxGapS);
    const file_readers::StreamEnds ends = file_readers::Ends(packets);
    ASSERT_GT(ends.video_s, 0.0);
    if (input.audio) {
        ASSERT_GT(ends.audio_s, 0.0);
        EXPECT_NEAR(ends.audio_s, ends.video_s, kMaxEndDifferenceS);
    } else {
        EXPECT_LT(ends.audio_s, 0.0);
    }
    const double media_end = std::max(ends.video_s, ends.audio_s);
    if (input.stop_after_frame < 0) {
        EXPECT_NEAR(ends.video_s, input.seconds, 2.0 / input.coded_fps);
    }

    const file_readers::ProbedFormat format = file_readers::Format(path_);
    ASSERT_TRUE(format.opened);
    EXPECT_NEAR(format.video_rate_value, input.coded_fps, 0.005) << format.video_rate;
    EXPECT_NEAR(format.duration_s, media_end, 0.002);

    const file_readers::StoredHeader header = file_readers::ReadStoredHeader(path_);
    ASSERT_TRUE(header.parsed) << header.error;
    EXPECT_EQ(header.packets, packets.size());
    EXPECT_EQ(header.data_packets, packets.size());
    EXPECT_NEAR(header.duration_ms, media_end * 1000.0, kMsRounding);
    ASSERT_EQ(header.stream_duration_ms.size(), input.audio ? 2u : 1u);
    EXPECT_NEAR(header.stream_duration_ms[0], ends.video_s * 1000.0, kMsRounding);
    if (input.audio) {
        EXPECT_NEAR(header.stream_duration_ms[1], ends.audio_s * 1000.0, kMsRounding);
    }
    // DATA holds every packet and nothing else; the index follows it and
    // ends the file.
    EXPECT_EQ(header.index_offset, header.data_offset + header.data_bytes);
    EXPECT_EQ(header.index_end, header.file_bytes);
    ASSERT_EQ(header.index.size(), input.audio ? 2u : 1u);
    EXPECT_FALSE(header.index[0].empty());

    EXPECT_TRUE(file_readers::GstreamerPlaysToEnd(path_, input.audio ? 2 : 1, kGstreamerLimit));
}

const FileCase kFileCases[] = {
    {"fast_160x120_25", 160, 120, 25.0, nullptr, true, false, 3.0, -1, 25.0},
    {"fast_320x240_29_97", 320, 240, 30000.0 / 1001.0, nullptr, true, false, 3.0, -1, 30000.0 / 1001.0},
    {"fast_176x144_60", 176, 144, 60.0, "lan-2000k", true, false, 2.0, -1, 60.0},
    {"fast_60_capped_at_30", 176, 144, 60.0, nullptr, true, false, 2.0, -1, 30.0},
    {"fast_video_only", 320, 240, 30000.0 / 1001.0, nullptr, false, false, 2.0, -1, 30000.0 / 1001.0},
    {"fast_stopped", 320, 240, 25.0, nullptr, true, false, 6.0, 40, 25.0},
    {"live_160x120_29_97", 160, 120, 30000.0 / 1001.0, nullptr, true, true, 2.0, -1, 30000.0 / 1001.0},
    {"live_176x144_60", 176, 144, 60.0, "lan-2000k", true, true, 2.0, -1, 60.0},
};

INSTANTIATE_TEST_SUITE_P(Inputs, FileTable, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

}  // namespace
