/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Which pushed frames reach the preview: the 5th, 10th, 15th... counted
// frame, drawn from the caller's buffer; a counted frame that is dropped
// keeps its number and is not drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <vector>

#include "feed/packet_queue.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/preview_internals.h"
#include "support/test_window.h"

namespace {

constexpr int kSize = 16;

// A frame of one colour, the frame's number in every channel.
std::vector<unsigned char> NumberedFrame(int number) {
    return std::vector<unsigned char>(kSize * kSize * 4, static_cast<unsigned char>(number));
}

std::uint32_t ColourOf(int number) { return 0x010101u * static_cast<std::uint32_t>(number); }

TEST(PreviewHandOff, EveryFifthCountedFrameIsDrawnAndADroppedOneKeepsItsNumber) {
    REQUIRE_TEST_DISPLAY();
    g_video_queue->RemoveAll();
    TestWindow window(kSize, kSize);
    CVantrope encoder;
    CVantropeInternals in(encoder);
    in.TakePushesAsEncoding();
    ASSERT_EQ(encoder.SetPreviewHwnd(window.handle()), 1);

    auto shown = [&] {
        const std::vector<std::uint32_t> pixels = window.ReadPixels();
        return pixels.empty() ? 0xFFFFFFFFu : pixels[kSize * kSize / 2];
    };
    auto push = [&](int number) {
        const std::vector<unsigned char> frame = NumberedFrame(number);
        return encoder.PushVideoRGBData(kSize, kSize, kSize * 4, frame.data());
    };

    for (int number = 1; number <= 14; ++number) {
        ASSERT_EQ(push(number), 1);
        const std::uint32_t expected = number < 5 ? TestWindow::kBackground : ColourOf(number / 5 * 5);
        EXPECT_EQ(shown(), expected) << "after frame " << number;
        g_video_queue->RemoveAll();
    }

    // Frame 15 waits for room and is dropped when the encode fails.
    const unsigned char filler = 0;
    for (int i = 0; i < 11; ++i) {
        g_video_queue->Append(CreatePacket(&filler, 1));
    }
    auto dropped = std::async(std::launch::async, [&] { return push(15); });
    ASSERT_TRUE(PollUntil([&] { return Read(in.video_frames()) == 15; }));
    Write(in.running(), 0);
    EXPECT_EQ(dropped.get(), 0);
    Write(in.running(), 1);
    g_video_queue->RemoveAll();
    EXPECT_EQ(shown(), ColourOf(10));

    for (int number = 16; number <= 20; ++number) {
        ASSERT_EQ(push(number), 1);
    }
    EXPECT_EQ(shown(), ColourOf(20));

    encoder.EnablePreview(0);
    for (int number = 21; number <= 25; ++number) {
        ASSERT_EQ(push(number), 1);
    }
    EXPECT_EQ(shown(), ColourOf(20)) << "the preview is off";
    g_video_queue->RemoveAll();
}

}  // namespace
