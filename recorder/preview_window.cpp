/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "preview_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr char kTitle[] = "Vantropeu preview";

// The errors of the preview's own connection (a request on a window that the
// library has just destroyed) are ignored; others go where they went before.
Display* g_quiet_display = nullptr;
XErrorHandler g_handler_before = nullptr;

int IgnorePreviewErrors(Display* display, XErrorEvent* error) {
    if (display == g_quiet_display) {
        return 0;
    }
    return g_handler_before != nullptr ? g_handler_before(display, error) : 0;
}

// Losing the X server must not end the process (Xlib's default): the
// connection is marked lost and the pump ends; the recording goes on.
void NoteLostConnection(Display*, void* window) { static_cast<std::atomic<bool>*>(window)->store(true); }

}  // namespace

// Xlib's default handler of a lost connection ends the process itself; this
// one returns, so that a connection with an exit handler of its own (the
// preview's, the library's) is only marked dead. Others still end the
// process, through Xlib's default exit handler.
static int LetTheConnectionsExitHandlerDecide(Display*) { return 0; }

void PrepareXlibForThreads() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetIOErrorHandler(LetTheConnectionsExitHandlerDecide);
    });
}

PreviewWindow::~PreviewWindow() { Close(); }

void PreviewWindow::FitToScreen(int width, int height, int screen_width, int screen_height, int* window_width,
                                int* window_height) {
    const double fit = std::min({1.0, kScreenShare * screen_width / width, kScreenShare * screen_height / height});
    *window_width = std::max(1, static_cast<int>(width * fit));
    *window_height = std::max(1, static_cast<int>(height * fit));
}

bool PreviewWindow::Open(int width, int height, std::string* problem) {
    if (display_ != nullptr) {
        *problem = "the preview window is already open";
        return false;
    }
    if (width <= 0 || height <= 0) {
        *problem = "the frame size is empty";
        return false;
    }
    PrepareXlibForThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *problem = "no X display";
        return false;
    }
    connection_lost_ = false;
    XSetIOErrorExitHandler(display, NoteLostConnection, &connection_lost_);
    if (pipe(wake_) != 0) {
        XCloseDisplay(display);
        *problem = "no pipe for the window's event thread";
        return false;
    }
    const int screen = DefaultScreen(display);
    FitToScreen(width, height, DisplayWidth(display, screen), DisplayHeight(display, screen), &width, &height);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                              static_cast<unsigned int>(width), static_cast<unsigned int>(height), 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, kTitle);
    // The library takes the client size once, when the window is attached:
    // the window keeps its size.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    Atom delete_message = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_message, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // The window must exist on the server before the library's own
    // connection looks it up.
    XSync(display, False);

    display_ = display;
    window_ = window;
    delete_message_ = delete_message;
    destroyed_ = false;
    pump_ = std::thread(&PreviewWindow::PumpEvents, this);
    return true;
}

void PreviewWindow::PumpEvents() {
    Display* display = display_;
    pollfd sources[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<unsigned long>(event.xclient.data.l[0]) == delete_message_) {
                XUnmapWindow(display, window_);  // hidden, not destroyed: the library still draws into it
                XFlush(display);
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
                destroyed_ = true;
            }
        }
        if (connection_lost_ || poll(sources, 2, -1) < 0 || (sources[1].revents & POLLIN) != 0 ||
            (sources[0].revents & (POLLHUP | POLLERR)) != 0) {
            return;
        }
    }
}

void PreviewWindow::Close() {
    if (display_ == nullptr) {
        return;
    }
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &wake, 1);  // an empty pipe takes one byte
    pump_.join();
    close(wake_[0]);
    close(wake_[1]);
    wake_[0] = wake_[1] = -1;

    if (!connection_lost_) {
        g_quiet_display = display_;
        g_handler_before = XSetErrorHandler(IgnorePreviewErrors);
        if (!destroyed_) {
            XDestroyWindow(display_, window_);
        }
        XSync(display_, False);
        XSetErrorHandler(g_handler_before);
        g_quiet_display = nullptr;
    }

    XCloseDisplay(display_);
    display_ = nullptr;
    window_ = 0;
}
