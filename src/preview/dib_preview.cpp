/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* CDibPreview: attaching a window, drawing frames into it, giving it back. */
#include "dib_preview.h"

#include <cstring>
#include <limits>
#include <memory>

#include "../base/trace.h"
#include "preview_buffers.h"

unsigned char* g_preview_flip_buffer = nullptr;
std::int32_t g_preview_flip_size = 0;
unsigned char* g_preview_scaled_buffer = nullptr;
std::size_t g_preview_scaled_size = 0;

namespace {

constexpr int kBytesPerPixel = 4;
constexpr VtWindow kNoWindow{};

bool FrameCanBeDrawn(int width, int height, int stride, const unsigned char* bytes) {
    if (width <= 0 || height <= 0 || stride <= 0 || bytes == nullptr || stride / width != kBytesPerPixel) {
        return false;
    }
    // The flip buffer's size is recorded in 32 bits.
    return static_cast<long long>(height) * stride <= std::numeric_limits<std::int32_t>::max();
}

// Keeps the flip buffer unless the frame needs more bytes than the latest one.
void PrepareFlipBuffer(std::int32_t need) {
    if (g_preview_flip_size < need) {
        delete[] g_preview_flip_buffer;
        g_preview_flip_buffer = new unsigned char[static_cast<std::size_t>(need)]();
    }
    g_preview_flip_size = need;
}

// The caller's last row becomes the flip buffer's first. Only the pixels of a
// row are copied, packed at 4 x width bytes a row as a bitmap's rows are, so
// that padding at the end of the caller's rows does not shear the picture.
void ReverseRowsIntoFlipBuffer(int width, int height, int stride, const unsigned char* bytes) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    for (int row = 0; row < height; ++row) {
        const unsigned char* from = bytes + static_cast<std::size_t>(height - 1 - row) * stride;
        std::memcpy(g_preview_flip_buffer + row * row_bytes, from, row_bytes);
    }
}

// Frames come bottom row first, the layout that the DrawDib header describes.
// The flip buffer and what GDI reads back from the scaled bitmap are top row
// first, so the picture is turned back before DrawDib draws it; drawn as it
// is, it would show upside down.
void CopyRowsReversed(const unsigned char* from, unsigned char* to, int width, int height) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    for (int row = 0; row < height; ++row) {
        std::memcpy(to + static_cast<std::size_t>(row) * row_bytes,
                    from + static_cast<std::size_t>(height - 1 - row) * row_bytes, row_bytes);
    }
}

void ReverseRowsInPlace(unsigned char* image, int width, int height) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    std::unique_ptr<unsigned char[]> spare(new unsigned char[row_bytes]);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char* upper = image + static_cast<std::size_t>(top) * row_bytes;
        unsigned char* lower = image + static_cast<std::size_t>(bottom) * row_bytes;
        std::memcpy(spare.get(), upper, row_bytes);
        std::memcpy(upper, lower, row_bytes);
        std::memcpy(lower, spare.get(), row_bytes);
    }
}

// The scaled buffer always holds the current client area: it grows when a
// larger window has been attached since it was allocated.
void PrepareScaledBuffer(std::size_t client_bytes) {
    if (g_preview_scaled_buffer == nullptr || g_preview_scaled_size < client_bytes) {
        delete[] g_preview_scaled_buffer;
        g_preview_scaled_buffer = new unsigned char[client_bytes]();
        g_preview_scaled_size = client_bytes;
    }
}

// A bitmap description with room for a colour table of 256 entries.
struct BitmapInfoWithColourTable {
    platform::BitmapInfoHeader bmiHeader;
    platform::RgbQuad bmiColors[256];
};

}  // namespace

int CreateDibSection32(platform::GdiObject* bitmap, int width, int height) {
    auto description = std::make_unique<BitmapInfoWithColourTable>();
    description->bmiHeader.biSize = sizeof(platform::BitmapInfoHeader);
    description->bmiHeader.biWidth = width;
    description->bmiHeader.biHeight = height;
    description->bmiHeader.biPlanes = 1;
    description->bmiHeader.biBitCount = 32;
    description->bmiHeader.biCompression = platform::kBiRgb;
    void* pixels = nullptr;
    *bitmap = platform::CreateDIBSection(nullptr, reinterpret_cast<const platform::BitmapInfo*>(description.get()),
                                         platform::kDibRgbColors, &pixels, nullptr, 0);
    return *bitmap != nullptr ? 1 : 0;
}

CDibPreview::CDibPreview()
    : m_window(kNoWindow),
      m_drawdib(nullptr),
      m_window_dc(nullptr),
      m_header{},
      m_client_width(0),
      m_client_height(0),
      m_window_dc_window(kNoWindow) {}

// The DrawDib instance is closed even when the window is already gone; the
// window's device context is given back, and the window of the latest
// attach destroyed, only while they still exist.
CDibPreview::~CDibPreview() {
    GiveBackDrawingResources();
    if (m_window != kNoWindow && platform::IsWindow(m_window)) {
        platform::DestroyWindow(m_window);
        m_window = kNoWindow;
    }
}

int CDibPreview::AttachWindow(VtWindow window) {
    m_window = window;
    if (!platform::IsWindow(window)) {
        return 0;
    }
    GiveBackDrawingResources();
    platform::Rect client{};
    platform::GetClientRect(window, &client);
    m_client_width = client.right;
    m_client_height = client.bottom;
    DescribeClientImage();
    m_drawdib = platform::DrawDibOpen();
    m_window_dc = platform::GetDC(window);
    m_window_dc_window = window;
    const bool began = platform::DrawDibBegin(m_drawdib, m_window_dc, m_client_width, m_client_height, &m_header,
                                              m_header.biWidth, m_header.biHeight, 0);
    platform::DrawDibRealize(m_drawdib, m_window_dc, false);
    return began ? 1 : 0;
}

void CDibPreview::DrawFrame(int width, int height, int stride, const unsigned char* bytes) {
    if (!FrameCanBeDrawn(width, height, stride, bytes)) {
        return;
    }
    if (m_window_dc == nullptr) {
        return;  // no window attached yet: there is no client area to draw into
    }
    PrepareFlipBuffer(height * stride);
    ReverseRowsIntoFlipBuffer(width, height, stride, bytes);
    PrepareScaledBuffer(static_cast<std::size_t>(m_client_width) * m_client_height * kBytesPerPixel);
    if (width == m_client_width && height == m_client_height) {
        // Already of the client area's size: no scaling.
        CopyRowsReversed(g_preview_flip_buffer, g_preview_scaled_buffer, width, height);
    } else {
        ScaleFlipBufferToClientArea(width, height);
        ReverseRowsInPlace(g_preview_scaled_buffer, m_client_width, m_client_height);
    }
    DrawIntoWindow(g_preview_scaled_buffer);
}

void CDibPreview::DrawYuv420Frame(const YuvPicture& picture) {
    if (m_window_dc == nullptr || picture.width > 0x7fffffffu / 4 || picture.height > 0x7fffffffu) {
        return;  // no client area to draw into, or no 32-bit frame of that size
    }
    ConvertForPreview(picture, m_converted);
    const int width = static_cast<int>(picture.width);
    DrawFrame(width, static_cast<int>(picture.height), width * 4, m_converted.data());
}

void CDibPreview::DescribeClientImage() {
    m_header = platform::BitmapInfoHeader{};
    m_header.biSize = sizeof(platform::BitmapInfoHeader);
    m_header.biWidth = m_client_width;
    m_header.biHeight = m_client_height;
    m_header.biPlanes = 1;
    m_header.biBitCount = 32;
    m_header.biCompression = platform::kBiRgb;
    m_header.biSizeImage = static_cast<std::uint32_t>(m_client_width) * m_client_height * kBytesPerPixel;
}

// Gives back what an earlier attach took. A device context of a window that
// is gone went with the window and is not released again.
void CDibPreview::GiveBackDrawingResources() {
    if (m_drawdib != nullptr) {
        platform::DrawDibEnd(m_drawdib);
        platform::DrawDibClose(m_drawdib);
        m_drawdib = nullptr;
    }
    if (m_window_dc != nullptr) {
        if (platform::IsWindow(m_window_dc_window)) {
            platform::ReleaseDC(m_window_dc_window, m_window_dc);
        }
        m_window_dc = nullptr;
        m_window_dc_window = kNoWindow;
    }
}

// GDI scales the flip buffer to the client area, dropping or repeating
// pixels (COLORONCOLOR), and the result is read back into the scaled buffer.
void CDibPreview::ScaleFlipBufferToClientArea(int width, int height) {
    platform::DeviceContext screen_for_source = platform::GetDC(kNoWindow);
    platform::DeviceContext source = platform::CreateCompatibleDC(screen_for_source);
    platform::GdiObject frame_bitmap = platform::CreateBitmap(width, height, 1, 32, g_preview_flip_buffer);
    platform::GdiObject source_before = platform::SelectObject(source, frame_bitmap);

    platform::DeviceContext screen_for_destination = platform::GetDC(kNoWindow);
    platform::DeviceContext destination = platform::CreateCompatibleDC(screen_for_destination);
    platform::GdiObject scaled_bitmap = nullptr;
    CreateDibSection32(&scaled_bitmap, m_client_width, m_client_height);
    platform::GdiObject destination_before = platform::SelectObject(destination, scaled_bitmap);

    const int mode_before = platform::SetStretchBltMode(destination, platform::kColorOnColor);
    if (!platform::StretchBlt(destination, 0, 0, m_client_width, m_client_height, source, 0, 0, width, height,
                              platform::kSrcCopy)) {
        trace::WriteAscii("Preview StretchBlt Failed!");
    }
    platform::SetStretchBltMode(destination, mode_before);
    platform::SelectObject(source, source_before);
    platform::SelectObject(destination, destination_before);

    platform::GetBitmapBits(scaled_bitmap, static_cast<long>(m_client_width) * m_client_height * kBytesPerPixel,
                            g_preview_scaled_buffer);

    platform::DeleteDC(source);
    platform::DeleteDC(destination);
    platform::DeleteObject(frame_bitmap);
    platform::DeleteObject(scaled_bitmap);
    platform::ReleaseDC(kNoWindow, screen_for_source);
    platform::ReleaseDC(kNoWindow, screen_for_destination);
}

// DrawDib copies an image of the client area's own size: it does not stretch.
void CDibPreview::DrawIntoWindow(const unsigned char* image) {
    if (!platform::DrawDibDraw(m_drawdib, m_window_dc, 0, 0, m_client_width, m_client_height, &m_header, image, 0, 0,
                               m_client_width, m_client_height, 0)) {
        trace::WriteAscii("Preview DrawDibDraw Failed!");
    }
}
