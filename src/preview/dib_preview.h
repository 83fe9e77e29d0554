/*
 * CDibPreview: draws pushed frames, scaled to fit, into the host's window.
 */
#ifndef VANTROPEU_PREVIEW_DIB_PREVIEW_H
#define VANTROPEU_PREVIEW_DIB_PREVIEW_H

#include "../../include/vantropeu.h"

class CDibPreview {
public:
    CDibPreview();
    virtual ~CDibPreview();
    CDibPreview(const CDibPreview&) = delete;
    CDibPreview& operator=(const CDibPreview&) = delete;

    int AttachWindow(VtWindow window);
    void DrawFrame(int width, int height, int stride, const unsigned char* bytes);
};

#endif
