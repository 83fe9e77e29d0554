/* SPDX-License-Identifier: LGPL-2.1-or-later */
// WaitForVideoRoom against the recording test SDK holding the writer's
// first picture back, so that the queue stays as full as the test made it:
// the wait ends with room once the writer takes a picture, and with 0 as
// soon as no picture would be taken any more, whatever ends the stream.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/poll.h"
#include "vantropeu.h"
#include "vantropeu_c.h"

namespace {

constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;
constexpr unsigned int kQueued = 3;                   // pictures queued behind the held one
constexpr unsigned int kLongWaitMs = 60 * 1000;       // longer than any deadline of the test
constexpr auto kDeadline = std::chrono::seconds(20);  // for a wait that must end

class VideoRoomTest : public testing::Test {
protected:
    void SetUp() override { fakesdk::StartAfresh(encoder_, kWidth, kHeight); }
    void TearDown() override {
        FakeSdkHoldSamples(0);
        encoder_.Stop();
        EXPECT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));
        fakesdk::EmptyQueues();
    }

    int Push() { return encoder_.PushVideoRGBData(kWidth, kHeight, kStride, frame_.data()); }

    // A video-only encode whose writer holds its first picture inside the
    // SDK, with kQueued more in the queue.
    void FillWhileHeld() {
        ASSERT_EQ(encoder_.Encode(0, nullptr), 1);
        FakeSdkHoldSamples(1);
        ASSERT_EQ(Push(), 1);
        ASSERT_TRUE(PollUntil([] { return FakeSdkHeldSamples() == 1; }, kDeadline));
        for (unsigned int i = 0; i < kQueued; ++i) ASSERT_EQ(Push(), 1);
    }

    CVantrope encoder_;
    std::vector<unsigned char> frame_ = std::vector<unsigned char>(kHeight * kStride, 7);
};

TEST_F(VideoRoomTest, AnswersAtOnceWhereThereIsRoomOrNoPictureWouldBeTaken) {
    unsigned int fill = 99;
    EXPECT_EQ(encoder_.WaitForVideoRoom(1, kLongWaitMs, &fill), 0) << "before Encode";
    EXPECT_EQ(fill, 0u);
    EXPECT_EQ(encoder_.GetLastError(), 0u) << "not encoding is no failure of the call";

    FillWhileHeld();
    EXPECT_EQ(encoder_.WaitForVideoRoom(kQueued + 1, kLongWaitMs, &fill), 1);
    EXPECT_EQ(fill, kQueued);
    EXPECT_EQ(encoder_.WaitForVideoRoom(kQueued, 0, &fill), 2) << "0 looks once";
    EXPECT_EQ(fill, kQueued);
    EXPECT_EQ(encoder_.WaitForVideoRoom(kQueued, 30, nullptr), 2) << "the time runs out while the writer is held";

    EXPECT_EQ(encoder_.WaitForVideoRoom(0, kLongWaitMs, &fill), 0);
    EXPECT_EQ(encoder_.GetLastError(), 0x0490B003u);
    EXPECT_STREQ(CVantrope::ErrorStep(0x0490B003u), "WaitForVideoRoom");
}

struct Release {
    const char* name;
    std::function<void(CVantrope&)> release;
    int result;  // what the waiting call returns
};

void PrintTo(const Release& c, std::ostream* out) { *out << c.name; }

class VideoRoomReleases : public VideoRoomTest, public testing::WithParamInterface<Release> {};

TEST_P(VideoRoomReleases, AWaiterWhileTheQueueIsFull) {
    const Release& c = GetParam();
    FillWhileHeld();
    unsigned int fill = 99;
    std::future<int> waiting =
        std::async(std::launch::async, [&] { return encoder_.WaitForVideoRoom(kQueued, kLongWaitMs, &fill); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "nothing has made room yet";
    c.release(encoder_);
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready) << "the wait was woken";
    EXPECT_EQ(waiting.get(), c.result);
    if (c.result == 1) {
        EXPECT_LT(fill, kQueued);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Feed, VideoRoomReleases,
    testing::Values(Release{"ByTheWriterTakingAPicture", [](CVantrope&) { FakeSdkHoldSamples(0); }, 1},
                    Release{"ByStop", [](CVantrope& encoder) { encoder.Stop(); }, 0},
                    Release{"ByTheEmptyPush", [](CVantrope& encoder) { encoder.PushVideoRGBData(0, 0, 0, nullptr); },
                            0},
                    Release{"ByFlushVideo", [](CVantrope& encoder) { encoder.FlushVideo(); }, 0}),
    [](const testing::TestParamInfo<Release>& info) { return std::string(info.param.name); });

TEST_F(VideoRoomTest, TheCInterfaceWaitsAsTheClassDoes) {
    VtEncoder* encoder = VantropeCreate();
    unsigned int fill = 99;
    EXPECT_EQ(VantropeWaitForVideoRoom(encoder, 1, 0, &fill), 0) << "before Encode";
    EXPECT_EQ(VantropeWaitForVideoRoom(encoder, 0, 0, nullptr), 0);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x0490B003u);
    VantropeDestroy(encoder);
}

}  // namespace
