/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The preview's drawing calls: the real Windows USER, GDI and DrawDib functions. */
#include <windows.h>
#include <vfw.h>

#include <cstddef>

#include "../platform.h"

// Forwards drawing calls to Windows USER, GDI and DrawDib and keeps no state of its own. The
// wrappers cast pointers to the platform's structures straight to the Windows ones and pass modes
// and flags through unchanged, so these asserts stop the build when a checked layout or constant
// differs. Native and Ours translate handles in the two directions, and success results are
// reduced to bool.
static_assert(sizeof(platform::BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
// Equal size alone would not show fields that changed places, so offsets are compared as well.
static_assert(offsetof(platform::BitmapInfoHeader, biSizeImage) == offsetof(BITMAPINFOHEADER, biSizeImage));
static_assert(offsetof(platform::BitmapInfoHeader, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant));
static_assert(sizeof(platform::RgbQuad) == sizeof(RGBQUAD));
static_assert(offsetof(platform::BitmapInfo, bmiColors) == offsetof(BITMAPINFO, bmiColors));
static_assert(sizeof(platform::Rect) == sizeof(RECT));
static_assert(COLORONCOLOR == platform::kColorOnColor && SRCCOPY == platform::kSrcCopy);
static_assert(BI_RGB == platform::kBiRgb && DIB_RGB_COLORS == platform::kDibRgbColors);

namespace platform {

namespace {

// The overload is picked by the platform handle's type, so these handle types must stay distinct
// from one another.
HWND Native(VtWindow window) { return static_cast<HWND>(window); }
HDC Native(DeviceContext context) { return reinterpret_cast<HDC>(context); }
HGDIOBJ Native(GdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }
HDRAWDIB Native(DrawDib drawdib) { return reinterpret_cast<HDRAWDIB>(drawdib); }
DeviceContext Ours(HDC context) { return reinterpret_cast<DeviceContext>(context); }
GdiObject Ours(HGDIOBJ object) { return reinterpret_cast<GdiObject>(object); }

BITMAPINFOHEADER* Native(const BitmapInfoHeader* header) {
    // DrawDib declares its header parameter without const; the cast only fits that signature.
    return reinterpret_cast<BITMAPINFOHEADER*>(const_cast<BitmapInfoHeader*>(header));
}

}  // namespace

// The leading :: is needed here and below: within this namespace the plain name finds the wrapper
// first, which would then call itself.
bool IsWindow(VtWindow window) { return ::IsWindow(Native(window)) != FALSE; }

bool GetClientRect(VtWindow window, Rect* rect) {
    return ::GetClientRect(Native(window), reinterpret_cast<RECT*>(rect)) != FALSE;
}

DeviceContext GetDC(VtWindow window) { return Ours(::GetDC(Native(window))); }

// Gives back a context from GetDC; one from CreateCompatibleDC goes to DeleteDC instead.
bool ReleaseDC(VtWindow window, DeviceContext context) { return ::ReleaseDC(Native(window), Native(context)) != 0; }

bool DestroyWindow(VtWindow window) { return ::DestroyWindow(Native(window)) != FALSE; }

DeviceContext CreateCompatibleDC(DeviceContext context) { return Ours(::CreateCompatibleDC(Native(context))); }

// GDI expects each row of the bits padded to 16 bits: a 17-pixel row at 1 bit per pixel takes 4
// bytes, not 3.
GdiObject CreateBitmap(int width, int height, unsigned int planes, unsigned int bits_per_pixel, const void* bits) {
    return Ours(::CreateBitmap(width, height, planes, bits_per_pixel, bits));
}

// On success the address of the pixel memory is stored through pixels. With a null section the
// system allocates that memory and frees it with the bitmap, so the pointer must not outlive
// DeleteObject.
GdiObject CreateDIBSection(DeviceContext context, const BitmapInfo* info, unsigned int usage, void** pixels,
                           void* section, std::uint32_t offset) {
    return Ours(::CreateDIBSection(Native(context), reinterpret_cast<const BITMAPINFO*>(info), usage, pixels,
                                   static_cast<HANDLE>(section), offset));
}

// Hands back the object that was selected before. Callers keep it and select it again before
// deleting their own, as an object must not be deleted while a context holds it.
GdiObject SelectObject(DeviceContext context, GdiObject object) {
    return Ours(::SelectObject(Native(context), Native(object)));
}

int SetStretchBltMode(DeviceContext context, int mode) { return ::SetStretchBltMode(Native(context), mode); }

bool StretchBlt(DeviceContext destination, int x_destination, int y_destination, int width_destination,
                int height_destination, DeviceContext source, int x_source, int y_source, int width_source,
                int height_source, std::uint32_t raster_operation) {
    return ::StretchBlt(Native(destination), x_destination, y_destination, width_destination, height_destination,
                        Native(source), x_source, y_source, width_source, height_source, raster_operation) != FALSE;
}

// Returns the number of bytes copied, with zero meaning failure, so the result is not turned into
// a bool.
long GetBitmapBits(GdiObject bitmap, long count, void* bits) {
    return ::GetBitmapBits(static_cast<HBITMAP>(Native(bitmap)), count, bits);
}

bool DeleteDC(DeviceContext context) { return ::DeleteDC(Native(context)) != FALSE; }
bool DeleteObject(GdiObject object) { return ::DeleteObject(Native(object)) != FALSE; }

DrawDib DrawDibOpen() { return reinterpret_cast<DrawDib>(::DrawDibOpen()); }

bool DrawDibBegin(DrawDib drawdib, DeviceContext context, int width_destination, int height_destination,
                  const BitmapInfoHeader* header, int width_source, int height_source, unsigned int flags) {
    return ::DrawDibBegin(Native(drawdib), Native(context), width_destination, height_destination, Native(header),
                          width_source, height_source, flags) != FALSE;
}

// The result is a count of palette entries, not a success flag, and is passed on as it is.
unsigned int DrawDibRealize(DrawDib drawdib, DeviceContext context, bool background) {
    return ::DrawDibRealize(Native(drawdib), Native(context), background ? TRUE : FALSE);
}

bool DrawDibDraw(DrawDib drawdib, DeviceContext context, int x_destination, int y_destination, int width_destination,
                 int height_destination, const BitmapInfoHeader* header, const void* bits, int x_source, int y_source,
                 int width_source, int height_source, unsigned int flags) {
    return ::DrawDibDraw(Native(drawdib), Native(context), x_destination, y_destination, width_destination,
                         height_destination, Native(header), const_cast<void*>(bits), x_source, y_source, width_source,
                         height_source, flags) != FALSE;
}

// Ends what DrawDibBegin set up but leaves the handle open; DrawDibClose is what releases it.
bool DrawDibEnd(DrawDib drawdib) { return ::DrawDibEnd(Native(drawdib)) != FALSE; }
bool DrawDibClose(DrawDib drawdib) { return ::DrawDibClose(Native(drawdib)) != FALSE; }

}  // namespace platform
