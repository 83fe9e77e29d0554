/* SPDX-License-Identifier: LGPL-2.1-or-later */
// A program without a display: no handle is a window, nothing is drawn, and
// nothing fails on the way.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/preview_internals.h"
#include "support/test_window.h"
#include "support/trace_recorder.h"

namespace {

// Runs in a fresh copy of the test program, where the library has not yet
// looked for a display.
int AttachAndDrawWithoutDisplay() {
    WithholdTestDisplay();
    TraceRecorder traces;
    const VtWindow some_window = VtWindow(0x200001);  // a handle as a window system gives them
    CDibPreview preview;
    if (platform::IsWindow(some_window) || platform::GetDC(some_window) != nullptr) {
        return 1;
    }
    if (preview.AttachWindow(some_window) != 0 || CDibPreviewInternals(preview).window() != some_window) {
        return 2;
    }
    TestFrame(8, 6, 32).DrawInto(preview);
    if (g_preview_flip_size != 0 || !traces.Texts().empty()) {
        return 3;
    }
    // Memory contexts and bitmaps need no display.
    platform::DeviceContext memory = platform::CreateCompatibleDC(nullptr);
    platform::GdiObject bitmap = nullptr;
    if (memory == nullptr || CreateDibSection32(&bitmap, 4, 4) != 1) {
        return 4;
    }
    platform::DeleteDC(memory);
    platform::DeleteObject(bitmap);
    return 0;
}

TEST(DrawingWithoutDisplay, NothingIsAWindowAndNothingIsDrawn) {
    if (!TestDisplayCanBeWithheld()) {
        GTEST_SKIP() << "this platform always has a display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(AttachAndDrawWithoutDisplay()), testing::ExitedWithCode(0), "");
}

}  // namespace
