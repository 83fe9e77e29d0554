/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The recorder's preview window: a top-level X11 window of the recording's
 * frame size, scaled down (its aspect kept) where the frame would not fit
 * on the screen, titled "Vantropeu preview", that the library draws every
 * fifth pushed frame into. A thread of its own answers the window's events; closing
 * the window from the desktop only hides it, so the recording goes on. The
 * library destroys the window when the encoder is destroyed; Close (or the
 * destructor) then only ends the pumping and the connection.
 */
#ifndef VANTROPEU_RECORDER_PREVIEW_WINDOW_H
#define VANTROPEU_RECORDER_PREVIEW_WINDOW_H

#include <atomic>
#include <string>
#include <thread>

#include "vantropeu.h"

struct _XDisplay;

class PreviewWindow {
public:
    PreviewWindow() = default;
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Opens and shows the window on the display named by DISPLAY, for
    // frames of width × height. False with the reason in *problem when there
    // is no display or the size is empty.
    bool Open(int width, int height, std::string* problem);
    // The window's size for a frame on a screen: the frame's, scaled down to
    // fit within kScreenShare of the screen's width and height.
    static void FitToScreen(int width, int height, int screen_width, int screen_height, int* window_width,
                            int* window_height);
    static constexpr double kScreenShare = 0.9;
    // The window as the library takes it (SetPreviewHwnd); 0 when not open.
    VtWindow Id() const { return window_; }
    // Ends the event pumping, destroys the window if it still exists and
    // closes the connection. Safe to call more than once.
    void Close();

private:
    void PumpEvents();

    _XDisplay* display_ = nullptr;
    VtWindow window_ = 0;
    unsigned long delete_message_ = 0;  // the WM_DELETE_WINDOW atom
    int wake_[2] = {-1, -1};            // a byte on wake_[1] ends the pump
    std::atomic<bool> destroyed_{false};
    std::atomic<bool> connection_lost_{false};
    std::thread pump_;
};

// Makes Xlib safe for the several threads that use it (the preview's and
// the library's); called before any other Xlib call.
void PrepareXlibForThreads();

#endif
