/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Seeking in a file of our producer SDK: it ends with an index of the key
 * frames, which libavformat reads when it opens the file and GStreamer's
 * rmdemux needs to seek at all; a seek to any second lands on the key
 * frame at or before it, within one key-frame interval. Every file of two
 * frames or more seeks, at any time up to its end, in both: short ones,
 * static scenes, long ones after their last key frame but the closing
 * one, and recordings killed while they were written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "../support/poll.h"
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

// A file recorded through the SDK, seeked to at fractions of its length.
struct SeekCase {
    const char* name;
    double seconds;
    bool moving = true;                 // the pattern moves; else one picture throughout
    bool killed = false;                // the file as it stands while still being written
    bool audio = true;                  // with the tone
    const char* video_codec = nullptr;  // the host's choice; null: the audience's
};

void PrintTo(const SeekCase& input, std::ostream* out) { *out << input.name; }

const SeekCase kSeekCases[] = {
    {"one_second", 1.0},
    {"three_seconds", 3.0},
    {"twelve_seconds", 12.0},
    {"static_scene", 6.0, false, false, false},
    {"static_scene_with_sound", 6.0, false, false, true},
    {"killed", 5.0, true, true},
    {"rv40", 3.0, true, false, true, "rv40"},
};

// Up to the end: the last ones after the last key frame but the closing one.
const std::vector<double> kFractions = {0.0, 0.3, 0.5, 0.62, 0.85, 0.97, 0.1};

class AnyFile : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<SeekCase> {
protected:
    // Records the case; returns the file to seek in and its length.
    std::string Record(double* seconds) {
        const SeekCase& input = GetParam();
        JobOptions options = Options(std::string(input.name) + ".rm");
        options.audio = input.audio;
        options.video_codec = input.video_codec;
        DirectJob job(sdk_, options);
        EXPECT_GE(job.Start(), 0);
        const int frames = static_cast<int>(input.seconds * options.fps);
        std::int64_t samples = 0;
        for (int i = 0; i < frames; ++i) {
            EXPECT_GE(job.SendFrame(input.moving ? i : 0), 0);
            const auto due = static_cast<std::int64_t>((i + 1) / options.fps * options.sample_rate);
            for (; input.audio && samples < due; samples += 1024) {
                EXPECT_GE(job.SendAudio(static_cast<int>(std::min<std::int64_t>(1024, due - samples))), 0);
            }
        }
        std::string path = options.filename;
        if (input.killed) {
            // What a kill leaves: the file once a flush has stored most of it.
            path = options.filename + ".killed";
            files_.push_back(path);
            EXPECT_TRUE(PollUntil([&] {
                return file_readers::Ends(file_readers::PacketList(options.filename)).video_s >= input.seconds - 1.0;
            }));
            std::filesystem::copy_file(options.filename, path, std::filesystem::copy_options::overwrite_existing);
        }
        EXPECT_GE(job.End(), 0);
        job.Release();
        *seconds = file_readers::Ends(file_readers::PacketList(path)).video_s;
        return path;
    }
};

TEST_P(AnyFile, SeeksAtAnyTimeInLibavformatAndGstreamerAndLandsAtOrBefore) {
    double seconds = 0.0;
    const std::string path = Record(&seconds);
    ASSERT_GT(seconds, 0.0);
    std::vector<double> targets;
    for (double fraction : kFractions) {
        targets.push_back(fraction * seconds);
    }

    // As players over libavformat seek: then the key frame there decodes.
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    for (double target : targets) {
        const std::int64_t target_ms = static_cast<std::int64_t>(target * 1000);
        EXPECT_GE(av_seek_frame(format, video, target_ms, AVSEEK_FLAG_BACKWARD), 0) << "seek to " << target;
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[video]->codecpar);
        ASSERT_GE(avcodec_open2(decoder, codec, nullptr), 0);
        double landed = -1.0;
        bool decoded = false;
        while (landed < 0 && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video) {
                EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY) << "seek to " << target;
                landed = static_cast<double>(packet->pts) / 1000.0;
                decoded = avcodec_send_packet(decoder, packet) >= 0 && avcodec_send_packet(decoder, nullptr) >= 0 &&
                          avcodec_receive_frame(decoder, picture) >= 0;
            }
            av_packet_unref(packet);
        }
        avcodec_free_context(&decoder);
        EXPECT_GE(landed, 0.0) << "seek to " << target;
        EXPECT_LE(landed, target + 0.001) << "seek to " << target;
        EXPECT_TRUE(decoded) << "seek to " << target;
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avformat_close_input(&format);

    const std::vector<double> landings = file_readers::GstreamerSeekLandings(path, GetParam().audio, targets);
    ASSERT_EQ(landings.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_GE(landings[i], 0.0) << "seek to " << targets[i];
        EXPECT_LE(landings[i], targets[i] + 0.001) << "seek to " << targets[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AnyFile, ::testing::ValuesIn(kSeekCases),
                         [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

}  // namespace
