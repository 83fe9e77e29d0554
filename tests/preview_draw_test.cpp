/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Drawing frames into a window: scaling, orientation, the stride rule and the
// process-wide buffers, read back from the window's pixels.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/preview_internals.h"
#include "support/test_window.h"
#include "support/trace_recorder.h"

namespace {

// Draws test frames through a CDibPreview and compares the pixels read back from its window with a
// picture worked out by ScaledPicture. The flip and scaled buffers are globals that outlive a
// preview, so their sizes and contents are checked too, and ResetPreviewBuffers has to run before
// a test relies on them. A TraceRecorder collects trace texts, and failures are counted by the two
// strings here. The stride cases repeat one draw with different row lengths, to separate the
// frames that are drawn from those that leave window and buffers untouched.
constexpr const char* kStretchBltFailed = "Preview StretchBlt Failed!";
constexpr const char* kDrawDibDrawFailed = "Preview DrawDibDraw Failed!";

class PreviewDrawTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_DISPLAY();
        ResetPreviewBuffers();
        window = std::make_unique<TestWindow>(16, 12);
        preview = std::make_unique<CDibPreview>();
        ASSERT_EQ(preview->AttachWindow(window->handle()), 1);
    }

    // Members are destroyed in reverse order, so the recorder outlives both the preview and the
    // window.
    TraceRecorder traces;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<CDibPreview> preview;  // destroyed first: it destroys the window
};

TEST_F(PreviewDrawTest, SmallFrameFillsTheClientAreaUprightAndNotMirrored) {
    const TestFrame frame(8, 6, 32);
    frame.DrawInto(*preview);

    const std::vector<std::uint32_t> shown = window->ReadPixels();
    ASSERT_EQ(shown.size(), 16u * 12u);
    EXPECT_EQ(shown.front(), TestFrame::Pixel(0, 0)) << "the frame's top-left pixel is at the top left";
    // The pixels are read as rows of 16 from the top: index 15 ends the first row, and 11 * 16 =
    // 176 starts the last of the 12.
    EXPECT_EQ(shown[15], TestFrame::Pixel(7, 0)) << "the frame's top-right pixel is at the top right";
    EXPECT_EQ(shown[11 * 16], TestFrame::Pixel(0, 5)) << "the frame's bottom-left pixel is at the bottom left";
    EXPECT_TRUE(ShowsPicture(*window, ScaledPicture(frame, 16, 12))) << "every pixel repeated twice each way";

    // The last of the 6 rows starts at byte 5 * 32 = 160 and holds 8 pixels of 4 bytes.
    EXPECT_EQ(std::memcmp(g_preview_flip_buffer, &frame.bytes[5 * 32], 32), 0)
        << "the flip buffer's first row is the frame's last";
    EXPECT_EQ(traces.CountOf(kStretchBltFailed) + traces.CountOf(kDrawDibDrawFailed), 0u);
}

TEST_F(PreviewDrawTest, FrameOfExactlyTheClientSizeIsDrawnAsItIs) {
    const TestFrame frame(16, 12, 64);
    frame.DrawInto(*preview);
    EXPECT_TRUE(ShowsPicture(*window, ScaledPicture(frame, 16, 12)));
    EXPECT_EQ(traces.CountOf(kDrawDibDrawFailed), 0u);
}

TEST_F(PreviewDrawTest, ScaledBufferGrowsWithALargerClientArea) {
    // A picture for this 16 by 12 window takes 768 bytes, while the 40 by 30 one below takes 4800,
    // so a buffer sized for the first would be too small for the second.
    TestFrame(8, 6, 32).DrawInto(*preview);
    TestWindow larger(40, 30);
    ASSERT_EQ(preview->AttachWindow(larger.handle()), 1);

    const TestFrame frame(8, 6, 32);
    frame.DrawInto(*preview);
    EXPECT_GE(g_preview_scaled_size, 40u * 30u * 4u);
    EXPECT_TRUE(ShowsPicture(larger, ScaledPicture(frame, 40, 30)));
}

TEST_F(PreviewDrawTest, FlipBufferIsKeptForSmallerFramesAndReplacedForLargerOnes) {
    TestFrame(10, 25, 40).DrawInto(*preview);  // 1000 bytes
    ASSERT_EQ(g_preview_flip_size, 1000);
    // Kept to tell reuse from replacement. The size alone cannot show it, since it follows the
    // latest frame: it drops to 800 while the buffer stays the one made for 1000 bytes.
    const unsigned char* first = g_preview_flip_buffer;

    TestFrame(10, 20, 40).DrawInto(*preview);  // 800 bytes
    EXPECT_EQ(g_preview_flip_buffer, first) << "a smaller frame keeps the buffer";
    EXPECT_EQ(g_preview_flip_size, 800);

    const TestFrame padded(10, 25, 48);  // 1200 bytes, 40 of each 48 are pixels
    padded.DrawInto(*preview);
    ASSERT_EQ(g_preview_flip_size, 1200);
    // The flip packs the rows without their padding: target row 0 is source row 24, read from
    // offset 1152, and each row takes 40 bytes in the buffer though 48 in the frame.
    for (int row = 0; row < 25; ++row) {
        ASSERT_EQ(std::memcmp(g_preview_flip_buffer + row * 40, &padded.bytes[(24 - row) * 48], 40), 0)
            << "row " << row;
    }
    // The 25 packed rows fill 1000 bytes; the other 200 exist because the buffer is sized by
    // height times stride.
    const std::vector<unsigned char> tail(g_preview_flip_buffer + 1000, g_preview_flip_buffer + 1200);
    EXPECT_EQ(tail, std::vector<unsigned char>(200, 0)) << "a new buffer of 1200 bytes, zero-filled";
}

TEST_F(PreviewDrawTest, DrawIntoAWindowTheHostDestroyedIsTracedOncePerFrame) {
    window->Destroy();
    // This frame needs scaling and the next has the client size, so both ways of drawing are seen
    // to report the failure once.
    TestFrame(8, 6, 32).DrawInto(*preview);
    TestFrame(16, 12, 64).DrawInto(*preview);
    EXPECT_EQ(traces.CountOf(kDrawDibDrawFailed), 2u);
    EXPECT_EQ(traces.CountOf(kStretchBltFailed), 0u);
}

TEST(PreviewWithoutWindow, DrawBeforeAnyAttachIsSkipped) {
    REQUIRE_TEST_DISPLAY();
    ResetPreviewBuffers();
    TraceRecorder traces;
    CDibPreview never_attached;
    CDibPreview attached_to_nothing;
    EXPECT_EQ(attached_to_nothing.AttachWindow(VtWindow{}), 0);

    const TestFrame frame(8, 6, 32);
    frame.DrawInto(never_attached);
    frame.DrawInto(attached_to_nothing);
    // A size of 0 shows that the frames were turned away before the flip, not merely kept off the
    // screen.
    EXPECT_EQ(g_preview_flip_size, 0);
    EXPECT_EQ(g_preview_scaled_buffer, nullptr);
    EXPECT_TRUE(traces.Texts().empty());
}

// In the table below, the drawn cases are those where stride / width, as an integer division,
// gives 4: 39 / 8 is still 4, while 40 / 8 is 5 and 24 / 8 is 3.
struct StrideCase {
    const char* name;
    int width;
    int height;
    int stride;
    bool drawn;
};

class PreviewStrideRule : public PreviewDrawTest, public testing::WithParamInterface<StrideCase> {};

// Drawn frames show their pixels only, whatever padding ends their rows.
TEST_P(PreviewStrideRule, DrawsFramesOfFourBytesAPixel) {
    const StrideCase& c = GetParam();
    const TestFrame frame(c.width, c.height, c.stride);
    frame.DrawInto(*preview);
    if (c.drawn) {
        EXPECT_TRUE(ShowsPicture(*window, ScaledPicture(frame, 16, 12)));
        // Padding counts towards the size: a stride of 33 gives 6 * 33 = 198 bytes, of which 192
        // are pixels.
        EXPECT_EQ(g_preview_flip_size, c.height * c.stride);
    } else {
        EXPECT_TRUE(ShowsPicture(*window, Background(*window)));
        // SetUp has reset the buffers, so 0 means that this draw never reached the flip.
        EXPECT_EQ(g_preview_flip_size, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewStrideRule,
                         testing::Values(StrideCase{"FourTimesWidth", 8, 6, 32, true},
                                         StrideCase{"OneByteOfPadding", 8, 6, 33, true},
                                         StrideCase{"TwoBytesOfPadding", 8, 6, 34, true},
                                         StrideCase{"OneBelowFiveTimesWidth", 8, 6, 39, true},
                                         StrideCase{"ClientSizedWithPadding", 16, 12, 66, true},
                                         StrideCase{"ThreeTimesWidth", 8, 6, 24, false},
                                         StrideCase{"FiveTimesWidth", 8, 6, 40, false},
                                         StrideCase{"ZeroStride", 8, 6, 0, false}),
                         [](const testing::TestParamInfo<StrideCase>& info) { return std::string(info.param.name); });

}  // namespace
