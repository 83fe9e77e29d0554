/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * CDibPreview: draws pushed frames, scaled to fit, into the host's window.
 * A frame's rows are copied in reverse order into the process-wide flip
 * buffer, scaled by GDI to the window's client area, read back into the
 * process-wide scaled buffer and handed to a DrawDib instance prepared for
 * an image of exactly the client area's size.
 */
#ifndef VANTROPEU_PREVIEW_DIB_PREVIEW_H
#define VANTROPEU_PREVIEW_DIB_PREVIEW_H

#include <cstdint>
#include <vector>

#include "../../include/vantropeu.h"
#include "../platform/platform.h"
#include "yuv_picture.h"

class CDibPreview {
public:
    CDibPreview();
    virtual ~CDibPreview();
    CDibPreview(const CDibPreview&) = delete;
    CDibPreview& operator=(const CDibPreview&) = delete;

    // Nonzero when the window's DrawDib instance is ready; 0 when the handle is
    // not a window (it is stored all the same) or DrawDibBegin failed.
    int AttachWindow(VtWindow window);
    // Draws a 32-bit frame of height rows of stride bytes, the bottom row first
    // (the Windows DIB layout of the RGB pushes).
    void DrawFrame(int width, int height, int stride, const unsigned char* bytes);
    // Draws a planar YUV 4:2:0 picture, converted to 32 bits first (yuv_picture.h).
    void DrawYuv420Frame(const YuvPicture& picture);

private:
    friend class CDibPreviewInternals;

    void DescribeClientImage();
    void GiveBackDrawingResources();
    void ScaleFlipBufferToClientArea(int width, int height);
    void DrawIntoWindow(const unsigned char* image);

    VtWindow m_window;
    platform::DrawDib m_drawdib;
    platform::DeviceContext m_window_dc;
    platform::BitmapInfoHeader m_header;
    std::int32_t m_client_width;
    std::int32_t m_client_height;
    // The window whose device context m_window_dc is: a later attach with a
    // handle that is not a window replaces m_window but keeps the context.
    VtWindow m_window_dc_window;
    // The latest planar picture converted for drawing, kept between draws.
    std::vector<unsigned char> m_converted;
};

// Makes a 32-bit bitmap of width x height, rows bottom-up, into *bitmap (null
// on failure). Returns 1 when a bitmap was made, else 0.
int CreateDibSection32(platform::GdiObject* bitmap, int width, int height);

#endif
