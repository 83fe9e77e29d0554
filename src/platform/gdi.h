/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The drawing calls of the preview: the Windows USER, GDI and DrawDib subset
 * that CDibPreview uses, over types of our own whose layout matches the
 * Windows structures. src/platform/win32/gdi.cpp calls the real functions;
 * src/platform/posix/gdi.cpp stands in for them over X11, where a window
 * handle is an X11 window and device contexts and bitmaps are objects of the
 * platform layer. Without a display nothing is a window and nothing is drawn.
 */
#ifndef VANTROPEU_PLATFORM_GDI_H
#define VANTROPEU_PLATFORM_GDI_H

#include <cstdint>

#include "../../include/vantropeu_types.h"

struct VtDeviceContext;
struct VtGdiObject;
struct VtDrawDib;

namespace platform {

using DeviceContext = VtDeviceContext*;  // HDC
using GdiObject = VtGdiObject*;          // HGDIOBJ; bitmaps are GDI objects
using DrawDib = VtDrawDib*;              // HDRAWDIB

// BITMAPINFOHEADER, field for field.
struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;  // positive: rows bottom-up; negative: top-down
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};

// RGBQUAD: one colour-table entry.
struct RgbQuad {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};

// BITMAPINFO: the header, followed by its colour table.
struct BitmapInfo {
    BitmapInfoHeader bmiHeader;
    RgbQuad bmiColors[1];
};

// RECT.
struct Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

constexpr std::uint32_t kBiRgb = 0;             // BI_RGB: uncompressed
constexpr std::uint32_t kDibRgbColors = 0;      // DIB_RGB_COLORS
constexpr int kColorOnColor = 3;                // COLORONCOLOR: drop or repeat pixels
constexpr std::uint32_t kSrcCopy = 0x00CC0020;  // SRCCOPY

// Windows (USER). A null window handle names the screen for GetDC/ReleaseDC.
bool IsWindow(VtWindow window);
// The client area, left and top 0. False when the handle is not a window.
bool GetClientRect(VtWindow window, Rect* rect);
// The window's device context, or the screen's for a null handle. Null on failure.
DeviceContext GetDC(VtWindow window);
// Gives back a device context taken with GetDC. False when it was not taken so.
bool ReleaseDC(VtWindow window, DeviceContext context);
bool DestroyWindow(VtWindow window);

// Memory device contexts and bitmaps (GDI).
DeviceContext CreateCompatibleDC(DeviceContext context);
// A device-dependent bitmap, rows top-down, its bits copied from `bits` (may be null).
GdiObject CreateBitmap(int width, int height, unsigned int planes, unsigned int bits_per_pixel, const void* bits);
// A device-independent bitmap as described; *pixels receives its memory.
GdiObject CreateDIBSection(DeviceContext context, const BitmapInfo* info, unsigned int usage, void** pixels,
                           void* section, std::uint32_t offset);
// Selects the object into the context and returns the one it replaces (null on failure).
GdiObject SelectObject(DeviceContext context, GdiObject object);
// Returns the mode it replaces, 0 on failure.
int SetStretchBltMode(DeviceContext context, int mode);
bool StretchBlt(DeviceContext destination, int x_destination, int y_destination, int width_destination,
                int height_destination, DeviceContext source, int x_source, int y_source, int width_source,
                int height_source, std::uint32_t raster_operation);
// Copies up to `count` bytes of the bitmap's rows, top row first. Returns the bytes copied.
long GetBitmapBits(GdiObject bitmap, long count, void* bits);
bool DeleteDC(DeviceContext context);
bool DeleteObject(GdiObject object);

// DrawDib (Video for Windows).
DrawDib DrawDibOpen();
bool DrawDibBegin(DrawDib drawdib, DeviceContext context, int width_destination, int height_destination,
                  const BitmapInfoHeader* header, int width_source, int height_source, unsigned int flags);
// Returns what the palette realization changed; 0 when nothing.
unsigned int DrawDibRealize(DrawDib drawdib, DeviceContext context, bool background);
bool DrawDibDraw(DrawDib drawdib, DeviceContext context, int x_destination, int y_destination, int width_destination,
                 int height_destination, const BitmapInfoHeader* header, const void* bits, int x_source, int y_source,
                 int width_source, int height_source, unsigned int flags);
bool DrawDibEnd(DrawDib drawdib);
bool DrawDibClose(DrawDib drawdib);

}  // namespace platform

#endif
