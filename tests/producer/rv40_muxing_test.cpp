/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * RealVideo 4 frames of several slices through our RealMedia muxer: each
 * slice is stored as a part of its own, so that libavformat and GStreamer's
 * rmdemux hand the decoder the slices with the very table the encoder made,
 * and libavcodec's rv40 decoder makes of the file, without an error
 * message, the pictures the encoder reconstructed, to the bit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "file_readers.h"
#include "media_probe.h"
#include "output_file.h"
#include "realmedia_codecs.h"
#include "realmedia_muxer.h"
#include "realmedia_slices.h"
#include "rv40_encoder.h"
#include "sdk_job_test.h"

namespace {

using encsession::OutputFile;
using encsession::RealMediaMuxer;
using encsession::TimedPacket;
namespace realmedia = encsession::realmedia;

// Both sides are multiples of 16, so the picture is 11 by 9 whole macroblocks and its chroma
// planes are 88x72.
constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFrameMs = 40;

struct CodedFrame {
    bool intra;
    int quantiser;
    // The exact number of slices asked of the encoder; the test stops if a frame comes back with
    // another number.
    int slices;
};

// Key and predicted frames in one to five slices.
const CodedFrame kFrames[] = {{true, 10, 3}, {false, 12, 2}, {false, 14, 1}, {true, 8, 5}, {false, 12, 4}};

// A picture with detail that moves by `shift` samples a frame.
std::vector<std::uint8_t> Picture(int shift) {
    // The three planes lie packed one after another: 25344 bytes of luma, then 6336 of each chroma
    // plane, 38016 in all.
    std::vector<std::uint8_t> yuv(kWidth * kHeight * 3 / 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Luma depends on x only through u, so a larger shift moves the same pattern to the
            // left and gives predicted frames real motion to follow.
            const int u = x + shift;
            // The sum wraps at 256: u = 40 and y = 0 give 280 + 0 + 200 = 480, stored as 224.
            yuv[static_cast<std::size_t>(y) * kWidth + x] =
                static_cast<std::uint8_t>((u * 7 + y * 3 + (u ^ y) * 5) & 0xff);
        }
    }
    // One loop fills both chroma planes with values from 96 to 159. Here the shift changes the
    // values instead of moving them: the first sample is 96 at shift 0 and 99 at shift 3.
    for (std::size_t i = static_cast<std::size_t>(kWidth) * kHeight; i < yuv.size(); ++i) {
        yuv[i] = static_cast<std::uint8_t>(96 + (i * 13 + static_cast<std::size_t>(shift)) % 64);
    }
    return yuv;
}

// Packs the encoder's planes without gaps, in the order Y, U, V, so that the result can be
// compared whole with a decoded picture.
std::vector<std::uint8_t> Reconstruction(const rv40::Rv40Encoder& encoder) {
    std::vector<std::uint8_t> yuv;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? kWidth : kWidth / 2;
        const int height = plane == 0 ? kHeight : kHeight / 2;
        for (int y = 0; y < height; ++y) {
            // Rows are found by the encoder's own stride, which need not equal the width; only the
            // visible samples are copied.
            const std::uint8_t* row = encoder.reconstructed(plane) + y * encoder.reconstructed_stride(plane);
            yuv.insert(yuv.end(), row, row + width);
        }
    }
    return yuv;
}

realmedia::StreamProperties Rv40Stream() {
    realmedia::StreamProperties video;
    video.video = true;
    video.codec = &realmedia::kRv40Codec;
    video.width = kWidth;
    video.height = kHeight;
    // 1000 / 40 is exactly 25. A frame length that does not divide 1000 would be rounded here and
    // disagree with the packet times.
    video.frame_rate_num = 1000 / kFrameMs;
    return video;
}

class Rv40MuxingTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = sdk_driver::TempFile("rv40_muxing.rm"); }
    void TearDown() override {
        // Setting the variable to any value, even an empty one, keeps the file for inspection.
        if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) {
            std::remove(path_.c_str());
        }
    }
    std::string path_;
};

// A failed ASSERT here leaves only this helper, so the caller still goes on to the next frame.
void ExpectSlices(const std::vector<std::uint8_t>& read, const rv40::EncodedFrame& coded, std::size_t i) {
    const media_probe::FrameParts parts = media_probe::SplitParts(read);
    ASSERT_TRUE(parts.valid) << "frame " << i;
    EXPECT_EQ(parts.offsets, coded.slice_offsets) << "frame " << i;
    // Key frames may be padded after their last slice.
    ASSERT_GE(parts.frame.size(), coded.bytes.size()) << "frame " << i;
    // The size check before this keeps the comparison from running past the end of what was read;
    // bytes after the coded ones are ignored.
    EXPECT_TRUE(std::equal(coded.bytes.begin(), coded.bytes.end(), parts.frame.begin())) << "frame " << i;
}

TEST_F(Rv40MuxingTest, SlicesReadBackAsCodedAndDecodeToTheReconstruction) {
    std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(kWidth, kHeight);
    ASSERT_TRUE(encoder);
    OutputFile file;
    ASSERT_GE(file.Open(path_), 0);
    RealMediaMuxer muxer;
    ASSERT_GE(muxer.Open(file, {Rv40Stream()}), 0);
    std::vector<rv40::EncodedFrame> coded;
    std::vector<std::vector<std::uint8_t>> reconstructed;
    for (std::size_t i = 0; i < std::size(kFrames); ++i) {
        const std::vector<std::uint8_t> yuv = Picture(static_cast<int>(i) * 3);
        rv40::SourcePicture source;
        source.planes[0] = yuv.data();
        // The planes point into yuv, which must outlive the encode call; U starts at byte 25344
        // and V at 31680.
        source.planes[1] = yuv.data() + kWidth * kHeight;
        source.planes[2] = source.planes[1] + kWidth * kHeight / 4;
        source.strides[0] = kWidth;
        source.strides[1] = source.strides[2] = kWidth / 2;
        rv40::EncodedFrame frame;
        const int time_ms = static_cast<int>(i) * kFrameMs;
        if (kFrames[i].intra) {
            rv40::IntraFrameSettings settings;
            settings.quantiser = kFrames[i].quantiser;
            settings.slices = kFrames[i].slices;
            settings.time_stamp = time_ms;
            ASSERT_TRUE(encoder->EncodeIntraFrame(source, settings, &frame));
        } else {
            rv40::InterFrameSettings settings;
            settings.quantiser = kFrames[i].quantiser;
            settings.slices = kFrames[i].slices;
            settings.time_stamp = time_ms;
            ASSERT_TRUE(encoder->EncodeInterFrame(source, settings, &frame));
        }
        // Without this check, an encoder that made fewer slices could pass the rest of the test
        // without several parts ever being muxed.
        ASSERT_EQ(frame.slice_offsets.size(), static_cast<std::size_t>(kFrames[i].slices));
        TimedPacket packet;
        packet.time_ms = time_ms;
        packet.end_ms = time_ms + kFrameMs;
        packet.key = kFrames[i].intra;
        // Joins the slice table and the coded bytes into one packet, which ExpectSlices takes
        // apart again after reading.
        packet.data = realmedia::SlicedFrame(frame.bytes, frame.slice_offsets);
        ASSERT_GE(muxer.Write(packet), 0) << "frame " << i;
        coded.push_back(frame);
        // Taken right after each encode, since the encoder's accessors take a plane but no frame
        // number.
        reconstructed.push_back(Reconstruction(*encoder));
    }
    // The file must be finished before the readers below open it by its path.
    ASSERT_GE(muxer.Finish(), 0);

    const std::vector<media_probe::VideoFrame> frames = media_probe::VideoFrames(path_);
    ASSERT_EQ(frames.size(), coded.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].key, kFrames[i].intra) << "frame " << i;
        ExpectSlices(frames[i].bytes, coded[i], i);
    }
    const std::vector<std::vector<std::uint8_t>> buffers = file_readers::GstreamerVideoBuffers(path_);
    ASSERT_EQ(buffers.size(), coded.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        ExpectSlices(buffers[i], coded[i], i);
    }

    // Messages are counted apart from the picture comparison, because a decoder can conceal damage
    // and still give out a picture.
    EXPECT_EQ(media_probe::DecodePicturesCountingErrors(path_).error_messages, 0);
    int width = 0;
    int height = 0;
    const std::vector<std::vector<std::uint8_t>> decoded = media_probe::DecodeYuvPictures(path_, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    ASSERT_EQ(decoded.size(), reconstructed.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_TRUE(decoded[i] == reconstructed[i]) << "frame " << i << " differs from the encoder's";
    }
}

// A frame whose table does not hold together, or with a slice larger than
// one packet, is refused, not written in a form no reader takes apart.
TEST_F(Rv40MuxingTest, FramesNoPartsHoldAreRefused) {
    OutputFile file;
    ASSERT_GE(file.Open(path_), 0);
    RealMediaMuxer muxer;
    ASSERT_GE(muxer.Open(file, {Rv40Stream()}), 0);
    // One packet serves all three writes with only its data changed, so the differing results come
    // from the data alone.
    TimedPacket packet;
    packet.end_ms = kFrameMs;
    packet.data = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0x55};  // the table's marker is not 1
    EXPECT_EQ(muxer.Write(packet), AVERROR(EINVAL));
    // One byte more than a single part may hold.
    const std::vector<std::uint8_t> oversized(realmedia::kMaxVideoPartBytes + 1, 0x55);
    packet.data = realmedia::SlicedFrame(oversized, {0});
    EXPECT_EQ(muxer.Write(packet), AVERROR(EINVAL));
    // The same bytes cut in two are accepted: the limit holds for each slice, not for the frame.
    // This also shows that the muxer still takes a good frame after refusing two.
    packet.data = realmedia::SlicedFrame(oversized, {0, static_cast<std::uint32_t>(oversized.size() / 2)});
    EXPECT_GE(muxer.Write(packet), 0);
    ASSERT_GE(muxer.Finish(), 0);
}

}  // namespace
