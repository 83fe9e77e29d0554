/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The black-level pass against the rule applied one pixel at a time, over
// sizes whose rows end inside a block or on an odd side, copied into a
// picture and in place; and the scene-change grid it samples in the same
// pass against the detector's own reading of the corrected picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "black_level.h"
#include "scene_change.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr int kBlackAtMost = 20;

// A picture whose values crowd the black level, so that blocks of every
// kind (all dark, partly dark, none) occur.
AVFrame* NoisyDarkPicture(int width, int height, unsigned seed) {
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    EXPECT_EQ(av_frame_get_buffer(picture, 0), 0);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> dark(10, 26);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        const int columns = plane == 0 ? width : (width + 1) / 2;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                picture->data[plane][y * picture->linesize[plane] + x] =
                    static_cast<std::uint8_t>(plane == 0 ? dark(random) : 60 + dark(random));
            }
        }
    }
    return picture;
}

// The rule, one pixel at a time: a half block at an odd side, and the
// last luma row of an odd height, are left as they are.
std::vector<std::uint8_t> Expected(const AVFrame* source, int plane) {
    const int width = source->width;
    const int height = source->height;
    const int rows = plane == 0 ? height : (height + 1) / 2;
    const int columns = plane == 0 ? width : (width + 1) / 2;
    auto at = [&](int p, int x, int y) { return source->data[p][y * source->linesize[p] + x]; };
    std::vector<std::uint8_t> out;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            std::uint8_t value = at(plane, x, y);
            if (plane == 0 && y / 2 < height / 2) {
                value = value <= kBlackAtMost ? 16 : value;
            } else if (plane != 0 && y < height / 2 && x < width / 2) {
                const int brightest = std::max({at(0, 2 * x, 2 * y), at(0, 2 * x + 1, 2 * y), at(0, 2 * x, 2 * y + 1),
                                                at(0, 2 * x + 1, 2 * y + 1)});
                value = brightest <= kBlackAtMost ? 128 : value;
            }
            out.push_back(value);
        }
    }
    return out;
}

std::vector<std::uint8_t> Plane(const AVFrame* picture, int plane) {
    const int rows = plane == 0 ? picture->height : (picture->height + 1) / 2;
    const int columns = plane == 0 ? picture->width : (picture->width + 1) / 2;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = picture->data[plane] + y * picture->linesize[plane];
        out.insert(out.end(), row, row + columns);
    }
    return out;
}

TEST(BlackLevelTest, MatchesThePixelRuleCopiedAndInPlace) {
    struct Size {
        int width, height;
    };
    // Whole blocks; a row ending inside a block; odd sides; narrower than a block.
    const Size kSizes[] = {{64, 8}, {1280, 4}, {100, 6}, {67, 9}, {33, 5}, {6, 2}, {1, 1}};
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        AVFrame* source =
            NoisyDarkPicture(size.width, size.height, static_cast<unsigned>(size.width * 31 + size.height));
        AVFrame* copy = av_frame_alloc();
        copy->format = AV_PIX_FMT_YUV420P;
        copy->width = size.width;
        copy->height = size.height;
        ASSERT_EQ(av_frame_get_buffer(copy, 0), 0);
        encsession::CopyWithBlackLevel(source->data, source->linesize, copy);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(Plane(copy, plane), Expected(source, plane)) << "copied, plane " << plane;
        }
        std::vector<std::uint8_t> expected[3];
        for (int plane = 0; plane < 3; ++plane) expected[plane] = Expected(source, plane);
        encsession::CopyWithBlackLevel(source->data, source->linesize, source);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(Plane(source, plane), expected[plane]) << "in place, plane " << plane;
        }
        av_frame_free(&copy);
        av_frame_free(&source);
    }
}

// A run of pictures, some dark with noise, some bright (cuts between them)
// and some moved a little (the same scene): the detector sees the same
// differences and makes the same decisions whether the black-level pass
// samples its grid or it reads the corrected picture afterwards.
TEST(BlackLevelTest, SamplesTheSceneGridAsTheDetectorReadsIt) {
    struct Size {
        int width, height;
    };
    // Grid rows at every remainder of the height by 4, odd last rows included.
    const Size kSizes[] = {{64, 8}, {67, 9}, {100, 6}, {33, 7}, {6, 3}, {1, 1}};
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        encsession::SceneChangeDetector in_pass;
        encsession::SceneChangeDetector afterwards;
        int cuts = 0;
        for (unsigned frame = 0; frame < 8; ++frame) {
            AVFrame* source = NoisyDarkPicture(size.width, size.height, frame / 2 * 7 + 1);
            if (frame % 4 >= 2) {
                // Bright: a cut from the dark pictures, and back.
                for (int y = 0; y < size.height; ++y) {
                    std::uint8_t* row = source->data[0] + y * source->linesize[0];
                    for (int x = 0; x < size.width; ++x) row[x] = static_cast<std::uint8_t>(row[x] * 8 + frame);
                }
            }
            AVFrame* copy = av_frame_alloc();
            copy->format = AV_PIX_FMT_YUV420P;
            copy->width = size.width;
            copy->height = size.height;
            ASSERT_EQ(av_frame_get_buffer(copy, 0), 0);
            in_pass.BeginPicture();
            encsession::CopyWithBlackLevel(source->data, source->linesize, copy, &in_pass);
            const bool sampled_in_pass = in_pass.EndPicture();
            EXPECT_EQ(sampled_in_pass, afterwards.IsNewScene(copy)) << "frame " << frame;
            cuts += sampled_in_pass ? 1 : 0;
            EXPECT_EQ(in_pass.last_difference().histogram, afterwards.last_difference().histogram) << "frame " << frame;
            EXPECT_EQ(in_pass.last_difference().samples, afterwards.last_difference().samples) << "frame " << frame;
            av_frame_free(&copy);
            av_frame_free(&source);
        }
        // Every grid of more than a few samples sees the cuts.
        if (size.width >= 33) {
            EXPECT_GE(cuts, 3);
        }
    }
}

}  // namespace
