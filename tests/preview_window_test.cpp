/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Attaching windows, giving them back at destruction, and the encoder's
// preview operations SetPreviewHwnd and EnablePreview.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "feed/packet_queue.h"
#include "support/internals.h"
#include "support/preview_internals.h"
#include "support/test_window.h"
#include "support/trace_recorder.h"

namespace {

// Follows a window handle through attaching, drawing and the destruction of a CDibPreview, and
// then through an encoder that holds such a preview. The internals classes read the stored state,
// which lets a test tell a handle that was merely stored from a window whose device context and
// client size were taken. Destroying a preview destroys the window whose handle it holds, so tests
// of this reset the preview, or end the encoder's scope, while the TestWindow is still there to be
// asked. The setup clears the process-wide buffers; the encoder tests also empty the global video
// queue.
class PreviewWindowTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_DISPLAY();
        ResetPreviewBuffers();
    }
};

TEST_F(PreviewWindowTest, AttachTakesTheClientAreaAndDescribesItsImage) {
    TestWindow window(16, 12);
    auto preview = std::make_unique<CDibPreview>();
    CDibPreviewInternals in(*preview);
    EXPECT_EQ(preview->AttachWindow(window.handle()), 1);

    EXPECT_EQ(in.window(), window.handle());
    EXPECT_NE(in.drawdib(), nullptr);
    EXPECT_NE(in.window_dc(), nullptr);
    EXPECT_EQ(in.client_width(), 16);
    EXPECT_EQ(in.client_height(), 12);
    const platform::BitmapInfoHeader& h = in.header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 16);
    EXPECT_EQ(h.biHeight, 12) << "positive: rows bottom-up";
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, platform::kBiRgb);
    // 16 * 12 pixels of 4 bytes make 768 bytes; at 32 bits a pixel the rows need no padding.
    EXPECT_EQ(h.biSizeImage, 16u * 12u * 4u);
    // Two fields joined by OR give 0 only when both are 0.
    EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed | h.biClrImportant, 0u);
}

// One way for a handle not to be a window: it is null, or it named a window that is gone.
struct RefusedWindow {
    const char* name;
    bool destroyed;  // else the null handle
};

class PreviewAttachRefusal : public PreviewWindowTest, public testing::WithParamInterface<RefusedWindow> {};

TEST_P(PreviewAttachRefusal, StoresTheHandleAndTakesNothing) {
    TestWindow gone(16, 12);
    // The handle is copied before the window is destroyed, so the second case attaches a value
    // that did name a window.
    const VtWindow handle = GetParam().destroyed ? gone.handle() : VtWindow{};
    gone.Destroy();

    CDibPreview preview;
    CDibPreviewInternals in(preview);
    EXPECT_EQ(preview.AttachWindow(handle), 0);
    // The handle is stored even though the attach is refused; the other fields keep the values of
    // a preview that never had a window.
    EXPECT_EQ(in.window(), handle);
    EXPECT_EQ(in.drawdib(), nullptr);
    EXPECT_EQ(in.window_dc(), nullptr);
    EXPECT_EQ(in.client_width(), 0);
    EXPECT_EQ(in.client_height(), 0);
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewAttachRefusal,
                         testing::Values(RefusedWindow{"NullHandle", false}, RefusedWindow{"DestroyedWindow", true}),
                         [](const testing::TestParamInfo<RefusedWindow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PreviewWindowTest, RefusedAttachKeepsDrawingIntoTheEarlierWindow) {
    TestWindow earlier(16, 12);
    auto preview = std::make_unique<CDibPreview>();
    // Reads the live object, so it must not be used once the preview has been reset.
    CDibPreviewInternals in(*preview);
    ASSERT_EQ(preview->AttachWindow(earlier.handle()), 1);
    const platform::DrawDib drawdib = in.drawdib();
    const platform::DeviceContext window_dc = in.window_dc();

    // After this the preview is split: the handle is null, while the drawing objects and the
    // client size are still those of the earlier window. Drawing goes by the latter and still
    // reaches that window; destruction goes by the handle and so leaves it alone.
    EXPECT_EQ(preview->AttachWindow(VtWindow{}), 0);
    EXPECT_EQ(in.window(), VtWindow{});
    EXPECT_EQ(in.drawdib(), drawdib);
    EXPECT_EQ(in.window_dc(), window_dc);
    EXPECT_EQ(in.client_width(), 16);

    const TestFrame frame(8, 6, 32);
    frame.DrawInto(*preview);
    EXPECT_TRUE(ShowsPicture(earlier, ScaledPicture(frame, 16, 12)));

    preview.reset();
    EXPECT_TRUE(earlier.Exists()) << "only the window of the latest attach is destroyed";
}

TEST_F(PreviewWindowTest, NewAttachDrawsIntoTheNewWindowOnly) {
    TestWindow first(16, 12);
    // The sizes differ on purpose: a frame of 8 by 6 fills 24 by 18 at three times its size, so a
    // draw that kept the first client area would not match.
    TestWindow second(24, 18);
    auto preview = std::make_unique<CDibPreview>();
    CDibPreviewInternals in(*preview);
    ASSERT_EQ(preview->AttachWindow(first.handle()), 1);
    ASSERT_EQ(preview->AttachWindow(second.handle()), 1);
    EXPECT_EQ(in.client_width(), 24);
    EXPECT_EQ(in.client_height(), 18);

    const TestFrame frame(8, 6, 32);
    frame.DrawInto(*preview);
    EXPECT_TRUE(ShowsPicture(second, ScaledPicture(frame, 24, 18)));
    EXPECT_TRUE(ShowsPicture(first, Background(first)));

    // Only the second handle is held by now, so the first window is left to its host.
    preview.reset();
    EXPECT_FALSE(second.Exists());
    EXPECT_TRUE(first.Exists());
}

TEST_F(PreviewWindowTest, DestructionDestroysTheAttachedWindow) {
    TestWindow window(16, 12);
    auto preview = std::make_unique<CDibPreview>();
    ASSERT_EQ(preview->AttachWindow(window.handle()), 1);
    TestFrame(8, 6, 32).DrawInto(*preview);
    preview.reset();
    EXPECT_FALSE(window.Exists());
}

TEST_F(PreviewWindowTest, DestructionAfterTheHostDestroyedTheWindowGivesBackTheRest) {
    TraceRecorder traces;
    TestWindow window(16, 12);
    auto preview = std::make_unique<CDibPreview>();
    ASSERT_EQ(preview->AttachWindow(window.handle()), 1);
    // The preview still holds its DrawDib and device context here. Its destructor has to release
    // them though the handle no longer names a window, and without tracing a failure.
    window.Destroy();
    preview.reset();
    EXPECT_TRUE(traces.Texts().empty());

    // The display connection is still sound: a new window attaches and draws.
    TestWindow next(16, 12);
    // Declared after the window and so destroyed before it, while the window still exists.
    CDibPreview again;
    ASSERT_EQ(again.AttachWindow(next.handle()), 1);
    const TestFrame frame(16, 12, 64);
    frame.DrawInto(again);
    EXPECT_TRUE(ShowsPicture(next, ScaledPicture(frame, 16, 12)));
}

// The video queue is global, so packets from pushed frames outlive the encoder that made them. It
// is emptied before and after each test to keep them out of the next one.
class PreviewOperations : public PreviewWindowTest {
protected:
    void SetUp() override {
        PreviewWindowTest::SetUp();
        g_video_queue->RemoveAll();
    }
    void TearDown() override { g_video_queue->RemoveAll(); }

    // Pushes `count` frames, tinted by their number so that the drawn one
    // shows, as during an encode.
    void PushFrames(CVantrope& encoder, int count) {
        // Lets the encoder take pushes without a real encode being started, so it has to come
        // before the first push.
        CVantropeInternals(encoder).TakePushesAsEncoding();
        for (int i = 0; i < count; ++i) {
            const TestFrame frame(8, 6, 32, static_cast<std::uint32_t>(++pushed));
            ASSERT_EQ(encoder.PushVideoRGBData(8, 6, 32, frame.bytes.data()), 1);
        }
    }

    // Runs on across calls and is raised before use: the first five frames are tinted 1 to 5, the
    // next five 6 to 10.
    int pushed = 0;
};

TEST_F(PreviewOperations, SetPreviewHwndTwiceKeepsOneObjectOnTheSecondWindow) {
    TestWindow first(16, 12);
    TestWindow second(16, 12);
    {
        // The inner scope ends the encoder, and with it the preview, before the windows are asked
        // whether they still exist.
        CVantrope encoder;
        CVantropeInternals in(encoder);
        EXPECT_EQ(encoder.SetPreviewHwnd(first.handle()), 1);
        // Kept to show that the second call attaches the new window to the same object instead of
        // making another.
        CDibPreview* const preview = in.preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(encoder.SetPreviewHwnd(second.handle()), 1);
        EXPECT_EQ(in.preview(), preview);
        EXPECT_EQ(CDibPreviewInternals(*preview).window(), second.handle());
        EXPECT_EQ(in.preview_on(), 1);
    }
    EXPECT_FALSE(second.Exists()) << "the encoder's destruction destroys the latest window";
    EXPECT_TRUE(first.Exists());
}

TEST_F(PreviewOperations, EnablePreviewStopsAndRestartsTheDrawing) {
    TestWindow window(16, 12);
    CVantrope encoder;
    CVantropeInternals in(encoder);
    ASSERT_EQ(encoder.SetPreviewHwnd(window.handle()), 1);
    CDibPreview* const preview = in.preview();

    encoder.EnablePreview(0);
    // Five frames are enough, as the fifth counted frame is the first one that would be handed to
    // the preview.
    PushFrames(encoder, 5);
    EXPECT_EQ(in.preview(), preview);
    EXPECT_TRUE(ShowsPicture(window, Background(window))) << "frame 5 is not drawn while the preview is off";

    // The value is stored as given, so 5 reads back as 5 and not as 1, and it turns the drawing
    // on.
    encoder.EnablePreview(5);
    EXPECT_EQ(in.preview_on(), 5);
    PushFrames(encoder, 5);
    // The window showed only its background before this batch, so a picture with tint 10 must come
    // from the frame numbered 10.
    EXPECT_TRUE(ShowsPicture(window, ScaledPicture(TestFrame(8, 6, 32), 16, 12, 10))) << "frame 10 is drawn";
}

TEST_F(PreviewOperations, EnablePreviewWithoutAWindowCreatesNothing) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    // The flag is set without a window, but only SetPreviewHwnd makes the preview object, so the
    // fifth frame finds nothing to draw with.
    encoder.EnablePreview(1);
    EXPECT_EQ(in.preview_on(), 1);
    PushFrames(encoder, 5);
    EXPECT_EQ(in.preview(), nullptr);
    EXPECT_EQ(g_preview_flip_size, 0) << "nothing was drawn";
}

}  // namespace
