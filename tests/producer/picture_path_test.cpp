/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The picture path between a sample and the rv20 encoder: pictures laid
// out as the encoder codes them in place, a sample lent as the picture
// where the encoder copies every picture anyway. Whichever way a picture
// goes, it holds the same bytes as one copied into the pool; the encoder
// keeps no copy of its own where it could code in place; a lent sample is
// kept until its picture's last reference goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include "media_sample.h"
#include "rv20_encoder.h"
#include "sample_shape.h"
#include "video_converter.h"

namespace {

using encsession::PictureStrides;

struct PathCase {
    int width;
    int height;
    const char* what;
};

encsession::VideoSettings Settings(int width, int height) {
    encsession::VideoSettings video;
    video.width = width;
    video.height = height;
    video.layout = encsession::PixelLayout::kYuv420;
    video.input_fps = 25.0;
    video.bit_rate = 500000;
    video.black_level = true;
    video.complexity = encsession::Complexity::kLow;
    return video;
}

// Packed YUV 4:2:0 whose values crowd the black level, so that the
// correction changes some of every plane.
std::vector<std::uint8_t> DarkSample(int width, int height, int index) {
    std::vector<std::uint8_t> sample(encsession::Yuv420Bytes(width, height) + encsession::kSamplePadding);
    for (std::size_t i = 0; i < encsession::Yuv420Bytes(width, height); ++i) {
        sample[i] = static_cast<std::uint8_t>(12 + (i * 7 + static_cast<std::size_t>(index) * 3) % 40);
    }
    return sample;
}

// The picture's planes row by row, without their padding.
std::vector<std::uint8_t> Rows(const AVFrame* picture) {
    std::vector<std::uint8_t> rows;
    for (int plane = 0; plane < 3; ++plane) {
        const int columns = plane == 0 ? picture->width : (picture->width + 1) / 2;
        const int lines = plane == 0 ? picture->height : (picture->height + 1) / 2;
        for (int y = 0; y < lines; ++y) {
            const std::uint8_t* row = picture->data[plane] + static_cast<std::ptrdiff_t>(y) * picture->linesize[plane];
            rows.insert(rows.end(), row, row + columns);
        }
    }
    return rows;
}

struct Converted {
    std::vector<std::uint8_t> rows;
    bool lent = false;  // the picture's bytes are the sample's own
};

Converted ConvertOnce(const encsession::VideoSettings& video, PictureStrides strides, bool copies_every_picture,
                      std::vector<std::uint8_t> sample) {
    encsession::VideoConverter converter;
    EXPECT_EQ(converter.Open(video), 0);
    converter.FitEncoder(strides, copies_every_picture);
    auto kept = std::make_shared<std::vector<std::uint8_t>>(std::move(sample));
    AVFrame* picture = nullptr;
    std::string refusal;
    EXPECT_EQ(
        converter.Convert(kept->data(), kept->size() - encsession::kSamplePadding, 0, 0, &picture, &refusal, kept), 0);
    EXPECT_NE(picture, nullptr) << refusal;
    Converted out;
    if (picture != nullptr) {
        out.rows = Rows(picture);
        out.lent = picture->data[0] == kept->data();
        if (strides.luma > 0 && !out.lent) {
            EXPECT_EQ(picture->linesize[0], strides.luma);
            EXPECT_EQ(picture->linesize[1], strides.chroma);
        }
    }
    av_frame_free(&picture);
    return out;
}

class PicturePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(PicturePath, EveryWayGivesTheBytesOfACopy) {
    const PathCase c = GetParam();
    const encsession::VideoSettings video = Settings(c.width, c.height);
    for (int index = 0; index < 3; ++index) {
        const Converted copied = ConvertOnce(video, {}, false, DarkSample(c.width, c.height, index));
        const Converted lent = ConvertOnce(video, {}, true, DarkSample(c.width, c.height, index));
        const PictureStrides wide{((c.width + 32 + 63) / 64) * 64, ((c.width / 2 + 16 + 63) / 64) * 64};
        const Converted laid_out = ConvertOnce(video, wide, false, DarkSample(c.width, c.height, index));
        EXPECT_FALSE(copied.lent) << c.what;
        EXPECT_TRUE(lent.lent) << c.what;
        EXPECT_EQ(lent.rows, copied.rows) << c.what << ", picture " << index;
        EXPECT_EQ(laid_out.rows, copied.rows) << c.what << ", picture " << index;
        // The correction ran: no luma is left just above the black level.
        const std::size_t luma = static_cast<std::size_t>(c.width / 4 * 4) * (c.height / 4 * 4);
        for (std::size_t i = 0; i < luma; ++i) {
            ASSERT_FALSE(copied.rows[i] > 16 && copied.rows[i] <= 20) << c.what << ", luma " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PicturePath,
                         ::testing::Values(PathCase{320, 240, "whole macroblocks"},
                                           PathCase{328, 244, "a partial macroblock row"},
                                           PathCase{331, 246, "cropped to the codec's multiple"}),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(PicturePath, ALentSampleIsKeptUntilItsPictureGoes) {
    const encsession::VideoSettings video = Settings(328, 244);
    encsession::VideoConverter converter;
    ASSERT_EQ(converter.Open(video), 0);
    converter.FitEncoder({}, true);
    auto kept = std::make_shared<std::vector<std::uint8_t>>(DarkSample(328, 244, 0));
    std::weak_ptr<std::vector<std::uint8_t>> watched = kept;
    const std::uint8_t* bytes = kept->data();
    const std::size_t size = kept->size() - encsession::kSamplePadding;
    AVFrame* picture = nullptr;
    std::string refusal;
    ASSERT_EQ(converter.Convert(bytes, size, 0, 0, &picture, &refusal, std::move(kept)), 0);
    ASSERT_NE(picture, nullptr);
    AVFrame* held = av_frame_clone(picture);
    av_frame_free(&picture);
    EXPECT_FALSE(watched.expired()) << "the encoder's reference keeps the sample";
    av_frame_free(&held);
    // The converter keeps the latest picture for an empty sample; the next
    // frame takes its place.
    AVFrame* next = nullptr;
    auto other = std::make_shared<std::vector<std::uint8_t>>(DarkSample(328, 244, 1));
    ASSERT_EQ(
        converter.Convert(other->data(), other->size() - encsession::kSamplePadding, 0, 0, &next, &refusal, other), 0);
    av_frame_free(&next);
    EXPECT_TRUE(watched.expired());
}

// How many references a picture's buffer has just after the encoder has
// coded it (it codes each picture when the next one comes), at most over a
// few pictures: 1 where the encoder copied it, more where it codes from
// the picture itself.
int ReferencesAfterCoding(int width, int height, bool in_place_layout, encsession::Rv20Encoder& encoder) {
    const encsession::VideoSettings video = Settings(width, height);
    EXPECT_EQ(encoder.Open(video, 0), 0);
    encsession::VideoConverter converter;
    EXPECT_EQ(converter.Open(video), 0);
    converter.FitEncoder(in_place_layout ? encoder.InPlaceStrides() : PictureStrides{}, false);
    std::vector<AVFrame*> pictures;
    std::vector<encsession::TimedPacket> packets;
    int references = 0;
    for (int index = 0; index < 3; ++index) {
        std::vector<std::uint8_t> sample = DarkSample(width, height, index);
        AVFrame* picture = nullptr;
        std::string refusal;
        EXPECT_EQ(
            converter.Convert(sample.data(), sample.size() - encsession::kSamplePadding, 0, 0, &picture, &refusal), 0);
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) return 0;
        EXPECT_EQ(encoder.WritePicture(picture, packets), 0);
        pictures.push_back(picture);
        // The converter keeps a reference to the latest picture only.
        if (index > 0) {
            references = std::max(references, av_buffer_get_ref_count(pictures[index - 1]->buf[0]));
        }
    }
    EXPECT_EQ(encoder.Finish(packets), 0);
    EXPECT_EQ(packets.size(), 3u);
    for (AVFrame*& picture : pictures) {
        av_frame_free(&picture);
    }
    return references;
}

TEST(PicturePath, TheRv20EncoderCodesPicturesOfItsLayoutWithoutACopy) {
    {
        encsession::Rv20Encoder encoder;
        EXPECT_GT(ReferencesAfterCoding(320, 240, true, encoder), 1) << "pictures at the encoder's strides";
        EXPECT_GT(encoder.InPlaceStrides().luma, 320);
        EXPECT_FALSE(encoder.CopiesEveryPicture());
    }
    {
        encsession::Rv20Encoder encoder;
        EXPECT_EQ(ReferencesAfterCoding(320, 240, false, encoder), 1) << "pictures at other strides are copied";
    }
    {
        encsession::Rv20Encoder encoder;
        EXPECT_EQ(ReferencesAfterCoding(328, 244, true, encoder), 1) << "a partial macroblock row";
        EXPECT_EQ(encoder.InPlaceStrides().luma, 0);
        EXPECT_TRUE(encoder.CopiesEveryPicture());
    }
}

}  // namespace
