/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The exact time lines: no drift over long encodes, no overflow past the
// 32-bit millisecond bound or for large audio blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "feed/media_timeline.h"

namespace {

struct VideoCase {
    float fps;
    std::int64_t frames;
    std::int64_t end_ms;  // end of the last of `frames` frames
};

TEST(MediaTimeline, VideoStaysOnItsTrueTimeAfterAnyNumberOfFrames) {
    const VideoCase cases[] = {
        {25.0f, 3, 120},
        {30.0f, 30, 1000},
        {30.0f, 30 * 3600, 3600000},           // one hour, not the 3564000 of 33 ms frames
        {24.0f, 24 * 86400 * 30, 2592000000},  // thirty days: past the 32-bit bound
        {2000.0f, 3, 1},                       // frames shorter than a millisecond still add up
    };
    for (const VideoCase& c : cases) {
        const feed::SampleTimes last = feed::VideoFrameTimes(0.0, c.frames - 1, c.fps);
        EXPECT_EQ(last.end_ms, c.end_ms) << c.fps << " fps, " << c.frames << " frames";
    }
}

TEST(MediaTimeline, FramesAreContiguousAndWithinOneMillisecondOfTrueTime) {
    const float fps = 29.97f;
    feed::SampleTimes previous = feed::VideoFrameTimes(0.0, 0, fps);
    for (std::int64_t frame = 1; frame < 100000; ++frame) {
        const feed::SampleTimes times = feed::VideoFrameTimes(0.0, frame, fps);
        ASSERT_EQ(times.start_ms, previous.end_ms) << frame;
        const double exact = static_cast<double>(frame + 1) * 1000.0 / fps;
        ASSERT_LT(std::fabs(static_cast<double>(times.end_ms) - exact), 1.0) << frame;
        previous = times;
    }
}

TEST(MediaTimeline, UnusableFrameRatesAreRecognised) {
    for (float fps :
         {0.0f, -25.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-7f}) {
        EXPECT_FALSE(feed::IsUsableFrameRate(fps)) << fps;
    }
    for (float fps : {0.001f, 12.5f, 29.97f, 5000.0f}) {
        EXPECT_TRUE(feed::IsUsableFrameRate(fps)) << fps;
    }
}

TEST(MediaTimeline, AudioFollowsTheByteCountInSixtyFourBits) {
    const std::int64_t rate = 176400;
    struct {
        std::int64_t sent, block, start_ms, end_ms;
    } cases[] = {
        {0, 176400, 0, 1000},
        {0, 17640, 0, 100},
        {0, 176, 0, 0},
        {0, 177, 0, 1},
        {176, 176, 0, 1},  // the fraction is carried, not dropped
        {40960, 4096, 232, 255},
        {0, 4000000, 0, 22675},                          // more than size * 1000 fits in 32 bits
        {rate * 2200000, rate, 2200000000, 2200001000},  // past the 32-bit millisecond bound
    };
    for (const auto& c : cases) {
        const feed::SampleTimes times = feed::AudioBlockTimes(c.sent, c.block, rate);
        EXPECT_EQ(times.start_ms, c.start_ms) << c.sent << "+" << c.block;
        EXPECT_EQ(times.end_ms, c.end_ms) << c.sent << "+" << c.block;
    }
}

}  // namespace
