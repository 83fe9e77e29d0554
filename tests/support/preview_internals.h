/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Test access to the preview object's fields, and test frames whose every
// pixel differs, so that a shifted, mirrored or upside-down picture shows.
#ifndef VANTROPEU_TESTS_SUPPORT_PREVIEW_INTERNALS_H
#define VANTROPEU_TESTS_SUPPORT_PREVIEW_INTERNALS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "preview/dib_preview.h"
#include "preview/preview_buffers.h"
#include "support/test_window.h"

class CDibPreviewInternals {
public:
    explicit CDibPreviewInternals(CDibPreview& preview) : p(preview) {}
    CDibPreview& p;

    VtWindow window() const { return p.m_window; }
    platform::DrawDib drawdib() const { return p.m_drawdib; }
    platform::DeviceContext window_dc() const { return p.m_window_dc; }
    const platform::BitmapInfoHeader& header() const { return p.m_header; }
    int client_width() const { return p.m_client_width; }
    int client_height() const { return p.m_client_height; }
};

// A 32-bit frame in the layout pushed frames have: rows of `stride` bytes,
// the picture's bottom row first in memory; padding bytes are 0xAB.
struct TestFrame {
    int width;
    int height;
    int stride;
    std::vector<unsigned char> bytes;

    TestFrame(int frame_width, int frame_height, int row_stride, std::uint32_t tint = 0)
        : width(frame_width),
          height(frame_height),
          stride(row_stride),
          bytes(static_cast<std::size_t>(frame_height) * row_stride, 0xAB) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width && (x + 1) * 4 <= stride; ++x) {
                const std::uint32_t pixel = Pixel(x, y) ^ tint;
                std::memcpy(&bytes[static_cast<std::size_t>(height - 1 - y) * stride + x * 4], &pixel, 4);
            }
        }
    }

    // 0x00RRGGBB: red counts columns, green counts rows.
    static std::uint32_t Pixel(int x, int y) {
        return static_cast<std::uint32_t>((0x10 + x * 8) << 16 | (0x10 + y * 8) << 8 | 0x80);
    }

    void DrawInto(CDibPreview& preview) const { preview.DrawFrame(width, height, stride, bytes.data()); }
};

// What a window of width x height shows for a frame scaled by dropping and
// repeating pixels.
inline std::vector<std::uint32_t> ScaledPicture(const TestFrame& frame, int width, int height, std::uint32_t tint = 0) {
    std::vector<std::uint32_t> picture;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.push_back(TestFrame::Pixel(x * frame.width / width, y * frame.height / height) ^ tint);
        }
    }
    return picture;
}

inline std::vector<std::uint32_t> Background(const TestWindow& window) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(window.width()) * window.height(),
                                      TestWindow::kBackground);
}

// Compares pixel by pixel and names the first difference.
inline testing::AssertionResult ShowsPicture(const TestWindow& window, const std::vector<std::uint32_t>& expected) {
    const std::vector<std::uint32_t> shown = window.ReadPixels();
    if (shown.size() != expected.size()) {
        return testing::AssertionFailure() << "read " << shown.size() << " pixels, expected " << expected.size();
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X",
                          static_cast<int>(i % window.width()), static_cast<int>(i / window.width()), shown[i],
                          expected[i]);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

// Skips the test when the platform has no test display, fails it when the
// display is there but would not start.
#define REQUIRE_TEST_DISPLAY()            \
  do {                                    \
    std::string reason_;                  \
    switch (StartTestDisplay(&reason_)) { \
      case TestDisplayState::kMissing:    \
        GTEST_SKIP() << reason_;          \
      case TestDisplayState::kFailed:     \
        FAIL() << reason_;                \
      case TestDisplayState::kReady:      \
        break;                            \
    }                                     \
  } while (0)

// Forgets the process-wide buffers, as at the loading of the library.
inline void ResetPreviewBuffers() {
    delete[] g_preview_flip_buffer;
    g_preview_flip_buffer = nullptr;
    g_preview_flip_size = 0;
    delete[] g_preview_scaled_buffer;
    g_preview_scaled_buffer = nullptr;
    g_preview_scaled_size = 0;
}

#endif
