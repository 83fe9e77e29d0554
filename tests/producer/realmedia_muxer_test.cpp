/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Our RealMedia muxer driven directly: video frames of any size are stored
 * whole, split over as many packets as they need, and read back byte for
 * byte, at their times and with their key flags, by libavformat and by
 * GStreamer's rmdemux; an RV20 picture split over two packets decodes as
 * it does whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "file_readers.h"
#include "media_probe.h"
#include "memory_sink.h"
#include "output_file.h"
#include "realmedia_muxer.h"
#include "sdk_job_test.h"

namespace {

using encsession::OutputFile;
using encsession::RealMediaMuxer;
using encsession::TimedPacket;
namespace realmedia = encsession::realmedia;

constexpr int kFrameMs = 40;

struct Frame {
    std::size_t bytes;
    bool key;
    std::size_t parts;  // the packets it is stored in
};

// Whole frames, frames one byte either side of one packet's room, and
// frames of two and four packets.
const std::vector<Frame> kFrames = {
    {900, true, 1},
    {realmedia::kMaxVideoPartBytes, false, 1},
    {realmedia::kMaxVideoPartBytes + 1, false, 2},
    {200000, true, 4},
    {120, false, 1},
    {70000, false, 2},
    {16383, false, 1},
};

std::vector<std::uint8_t> RandomBytes(std::size_t bytes, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data(bytes);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    return data;
}

realmedia::StreamProperties VideoStream() {
    realmedia::StreamProperties video;
    video.video = true;
    video.width = 320;
    video.height = 240;
    video.frame_rate_num = 25;
    return video;
}

class RealMediaMuxerTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = sdk_driver::TempFile("muxer.rm"); }
    void TearDown() override {
        if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) {
            std::remove(path_.c_str());
        }
    }
    // Writes kFrames; returns their bytes.
    std::vector<std::vector<std::uint8_t>> WriteFrames() {
        OutputFile file;
        EXPECT_GE(file.Open(path_), 0);
        return WriteFramesTo(file);
    }
    // Writes kFrames through a sink; returns their bytes.
    static std::vector<std::vector<std::uint8_t>> WriteFramesTo(encsession::ByteSink& sink) {
        RealMediaMuxer muxer;
        EXPECT_GE(muxer.Open(sink, {VideoStream()}), 0);
        std::vector<std::vector<std::uint8_t>> written;
        for (std::size_t i = 0; i < kFrames.size(); ++i) {
            TimedPacket packet;
            packet.time_ms = static_cast<std::int64_t>(i) * kFrameMs;
            packet.end_ms = packet.time_ms + kFrameMs;
            packet.key = kFrames[i].key;
            packet.data = RandomBytes(kFrames[i].bytes, static_cast<std::uint32_t>(i));
            EXPECT_GE(muxer.Write(packet), 0) << "frame " << i;
            written.push_back(packet.data);
        }
        EXPECT_GE(muxer.Finish(), 0);
        return written;
    }
    std::string path_;
};

// What a reader handed its decoder for frame i: the frame's bytes after a
// table of the parts that held it.
void ExpectFrame(const std::vector<std::uint8_t>& read, const std::vector<std::vector<std::uint8_t>>& written,
                 std::size_t i) {
    const media_probe::FrameParts parts = media_probe::SplitParts(read);
    ASSERT_TRUE(parts.valid) << "frame " << i;
    ASSERT_EQ(parts.offsets.size(), kFrames[i].parts) << "frame " << i;
    for (std::size_t part = 0; part < parts.offsets.size(); ++part) {
        EXPECT_EQ(parts.offsets[part], part * realmedia::kMaxVideoPartBytes) << "frame " << i << " part " << part;
    }
    EXPECT_TRUE(parts.frame == written[i])
        << "frame " << i << ": " << parts.frame.size() << " bytes read of " << written[i].size();
}

TEST_F(RealMediaMuxerTest, FramesOfAnySizeReadBackWhole) {
    const std::vector<std::vector<std::uint8_t>> written = WriteFrames();

    const std::vector<media_probe::VideoFrame> frames = media_probe::VideoFrames(path_);
    ASSERT_EQ(frames.size(), kFrames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].time_ms, static_cast<std::int64_t>(i) * kFrameMs) << "frame " << i;
        EXPECT_EQ(frames[i].key, kFrames[i].key) << "frame " << i;
        ExpectFrame(frames[i].bytes, written, i);
    }

    const std::vector<std::vector<std::uint8_t>> buffers = file_readers::GstreamerVideoBuffers(path_);
    ASSERT_EQ(buffers.size(), kFrames.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        ExpectFrame(buffers[i], written, i);
    }

    // The header counts every part; the index lists each key frame's time,
    // and every time up to the last frame lies between two entries that
    // point at the first part of the key frame at or before it.
    std::size_t packets = 0;
    std::vector<std::uint32_t> key_times;
    for (std::size_t i = 0; i < kFrames.size(); ++i) {
        packets += kFrames[i].parts;
        if (kFrames[i].key) {
            key_times.push_back(static_cast<std::uint32_t>(i) * kFrameMs);
        }
    }
    const file_readers::StoredHeader header = file_readers::ReadStoredHeader(path_);
    ASSERT_TRUE(header.parsed) << header.error;
    EXPECT_EQ(header.packets, packets);
    EXPECT_EQ(header.data_packets, packets);
    ASSERT_EQ(header.index.size(), 1u);
    const std::vector<file_readers::IndexEntry>& index = header.index[0];
    ASSERT_FALSE(index.empty());
    std::map<std::uint32_t, std::uint32_t> key_offsets;
    for (const file_readers::IndexEntry& entry : index) {
        if (std::find(key_times.begin(), key_times.end(), entry.time_ms) != key_times.end()) {
            key_offsets.emplace(entry.time_ms, entry.offset);
        }
    }
    ASSERT_EQ(key_offsets.size(), key_times.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(index[i].offset, std::prev(key_offsets.upper_bound(index[i].time_ms))->second) << "entry " << i;
        // A key frame's span ends a millisecond before the next one's.
        if (i + 1 < index.size() && index[i + 1].offset != index[i].offset) {
            EXPECT_EQ(index[i + 1].time_ms, index[i].time_ms + 1) << "entry " << i;
        }
    }
    EXPECT_GE(index.back().time_ms, static_cast<std::uint32_t>(kFrames.size() - 1) * kFrameMs);
}

// The muxer writes the same bytes whatever its sink: a file's, or memory's
// in the tests. A sink that fails part-way leaves what the last flush
// wrote, header and index true to it, and every later call fails too.
TEST_F(RealMediaMuxerTest, EverySinkHoldsTheSameBytesAndAFailedOneItsLastFlush) {
    WriteFrames();
    memory_sink::MemorySink memory;
    WriteFramesTo(memory);
    std::FILE* stream = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::vector<std::uint8_t> file_bytes(memory.bytes().size() + 1);
    file_bytes.resize(std::fread(file_bytes.data(), 1, file_bytes.size(), stream));
    std::fclose(stream);
    EXPECT_TRUE(file_bytes == memory.bytes())
        << file_bytes.size() << " bytes in the file, " << memory.bytes().size() << " in memory";

    // The header, then the first flush's packets with their index, then a
    // disk too full for the second packet.
    memory_sink::MemorySink full(4096);
    RealMediaMuxer muxer;
    ASSERT_GE(muxer.Open(full, {VideoStream()}), 0);
    TimedPacket packet;
    packet.end_ms = kFrameMs;
    packet.key = true;
    packet.data = RandomBytes(1000, 1);
    ASSERT_GE(muxer.Write(packet), 0);
    ASSERT_GE(muxer.Flush(), 0);
    ASSERT_LT(full.bytes().size() + packet.data.size(), 4096u);
    packet.data = RandomBytes(4096, 2);
    const std::vector<std::uint8_t> flushed = full.bytes();
    packet.time_ms = kFrameMs;
    packet.end_ms = 2 * kFrameMs;
    EXPECT_GE(muxer.Write(packet), 0) << "collected, not yet written";
    EXPECT_LT(muxer.Flush(), 0);
    EXPECT_LT(muxer.Write(packet), 0) << "a failed sink fails every later call";
    EXPECT_LT(muxer.Finish(), 0);
    EXPECT_TRUE(full.bytes() == flushed) << "what the last flush wrote stays as it was";
}

// The luma of the picture a decoder makes of one RV20 frame handed to it
// as readers do (a table of its parts, then the frame).
std::vector<std::uint8_t> DecodeLuma(const AVCodecParameters* parameters, const std::vector<std::uint8_t>& handed) {
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, parameters);
    std::vector<std::uint8_t> luma;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    if (avcodec_open2(decoder, codec, nullptr) >= 0 && av_new_packet(packet, static_cast<int>(handed.size())) >= 0) {
        std::copy(handed.begin(), handed.end(), packet->data);
        if (avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, picture) >= 0) {
            for (int y = 0; y < picture->height; ++y) {
                const std::uint8_t* row = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
                luma.insert(luma.end(), row, row + picture->width);
            }
        }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return luma;
}

TEST_F(RealMediaMuxerTest, APictureOverTwoPacketsDecodesAsItDoesWhole) {
    // A key frame of noise, coded finely enough to need two packets.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RV20);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = 320;
    encoder->height = 240;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 25};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
    AVFrame* noise = av_frame_alloc();
    noise->format = encoder->pix_fmt;
    noise->width = encoder->width;
    noise->height = encoder->height;
    ASSERT_GE(av_frame_get_buffer(noise, 0), 0);
    std::mt19937 random(7);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? noise->height : noise->height / 2;
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* row = noise->data[plane] + static_cast<std::ptrdiff_t>(y) * noise->linesize[plane];
            for (int x = 0; x < noise->linesize[plane]; ++x) {
                row[x] = static_cast<std::uint8_t>(random());
            }
        }
    }
    noise->quality = 4 * FF_QP2LAMBDA;
    noise->pts = 0;
    AVPacket* coded = av_packet_alloc();
    ASSERT_GE(avcodec_send_frame(encoder, noise), 0);
    ASSERT_GE(avcodec_receive_packet(encoder, coded), 0);
    ASSERT_EQ(realmedia::VideoPartCount(static_cast<std::size_t>(coded->size)), 2u) << coded->size << " bytes";

    OutputFile file;
    ASSERT_GE(file.Open(path_), 0);
    RealMediaMuxer muxer;
    ASSERT_GE(muxer.Open(file, {VideoStream()}), 0);
    TimedPacket packet;
    packet.end_ms = kFrameMs;
    packet.key = true;
    packet.data.assign(coded->data, coded->data + coded->size);
    ASSERT_GE(muxer.Write(packet), 0);
    ASSERT_GE(muxer.Finish(), 0);

    const std::vector<media_probe::VideoFrame> frames = media_probe::VideoFrames(path_);
    ASSERT_EQ(frames.size(), 1u);
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, path_.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const std::vector<std::uint8_t> split = DecodeLuma(format->streams[0]->codecpar, frames[0].bytes);
    // The same frame in one part: a count of 0, then the value 1 and the offset 0 of its only part.
    std::vector<std::uint8_t> one_part = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    one_part.insert(one_part.end(), packet.data.begin(), packet.data.end());
    const std::vector<std::uint8_t> whole = DecodeLuma(format->streams[0]->codecpar, one_part);
    avformat_close_input(&format);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(split == whole);

    av_packet_free(&coded);
    av_frame_free(&noise);
    avcodec_free_context(&encoder);
}

}  // namespace
