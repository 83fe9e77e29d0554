/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The share of a picture the next one keeps: all of it for the same
 * picture, none of it for grain, the unchanged part of one whose other part
 * changed, and within the small difference a coarse quantiser hides.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "picture_stillness.h"

namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Frame Grey(int width, int height, int level) {
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        std::memset(frame->data[plane], level, static_cast<std::size_t>(frame->linesize[plane]) * rows);
    }
    return frame;
}

TEST(PictureStillness, TellsHowMuchOfAPictureTheNextKeeps) {
    constexpr int kWidth = 64, kHeight = 48;
    const Frame picture = Grey(kWidth, kHeight, 100);
    EXPECT_DOUBLE_EQ(encsession::StillShare(picture.get(), Grey(kWidth, kHeight, 100).get()), 1.0);
    EXPECT_DOUBLE_EQ(encsession::StillShare(picture.get(), Grey(kWidth, kHeight, 102).get()), 1.0) << "within 2";
    EXPECT_DOUBLE_EQ(encsession::StillShare(picture.get(), Grey(kWidth, kHeight, 103).get()), 0.0);

    // The lower half changed.
    const Frame half = Grey(kWidth, kHeight, 100);
    for (int y = kHeight / 2; y < kHeight; ++y) std::memset(half->data[0] + y * half->linesize[0], 200, kWidth);
    EXPECT_DOUBLE_EQ(encsession::StillShare(picture.get(), half.get()), 0.5);

    // Grain of a test card: every sample moves.
    const Frame grain = Grey(kWidth, kHeight, 100);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(3, 12);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            grain->data[0][y * grain->linesize[0] + x] = static_cast<std::uint8_t>(100 + step(random));
    EXPECT_DOUBLE_EQ(encsession::StillShare(picture.get(), grain.get()), 0.0);

    EXPECT_DOUBLE_EQ(encsession::StillShare(picture.get(), Grey(kWidth / 2, kHeight, 100).get()), 0.0)
        << "pictures of other sizes";
}

}  // namespace
