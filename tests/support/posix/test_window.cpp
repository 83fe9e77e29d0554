/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Test windows on a private Xvfb: started with -displayfd so that it picks a
// free display number itself and reports it once it accepts connections.
#include "../test_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(30);
constexpr auto kMapDeadline = std::chrono::seconds(10);
// Windows are placed in cells of a grid on the screen, one after the other,
// so that windows living at the same time do not cover each other.
constexpr int kCellWidth = 80;
constexpr int kCellHeight = 60;
constexpr int kCellsPerRow = 8;
constexpr int kCells = 64;
int g_next_cell = 0;

pid_t g_server = -1;
Display* g_display = nullptr;  // the tests' own connection
TestDisplayState g_state = TestDisplayState::kFailed;
std::string g_reason = "the test display was not started";
bool g_started = false;

// Errors on the tests' own connection (a window that the library destroyed)
// make a request fail; they do not end the test program.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

std::string ReadDisplayNumber(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) {
            continue;
        }
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got <= 0 || c == '\n') {
            break;
        }
        number.push_back(c);
    }
    return number;
}

// Asks the server to end and waits for it, a few seconds at the most: a
// server that does not go is killed, so the test program never hangs here.
void EndServer() {
    if (g_server <= 0) {
        return;
    }
    kill(g_server, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(g_server, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(g_server, SIGKILL);
            waitpid(g_server, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    g_server = -1;
}

TestDisplayState Start() {
    int channel[2];
    if (pipe(channel) != 0) {
        g_reason = std::string("pipe: ") + std::strerror(errno);
        return TestDisplayState::kFailed;
    }
    fcntl(channel[0], F_SETFD, FD_CLOEXEC);
    const std::string fd_text = std::to_string(channel[1]);
    // -terminate: the server ends when its last client goes, so a test
    // program that dies leaves no server behind (its own connection stays
    // open from here to StopTestDisplay).
    const char* arguments[] = {"Xvfb",       "-displayfd", fd_text.c_str(), "-screen",    "0",
                               "640x480x24", "-nolisten",  "tcp",           "-terminate", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&g_server, "Xvfb", &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (spawned != 0) {
        close(channel[0]);
        g_server = -1;
        g_reason = std::string("Xvfb cannot be started: ") + std::strerror(spawned);
        return spawned == ENOENT ? TestDisplayState::kMissing : TestDisplayState::kFailed;
    }
    const std::string number = ReadDisplayNumber(channel[0]);
    close(channel[0]);
    if (number.empty()) {
        EndServer();
        g_reason = "Xvfb did not report a display number";
        return TestDisplayState::kFailed;
    }
    const std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    g_display = XOpenDisplay(name.c_str());
    if (g_display == nullptr) {
        EndServer();
        g_reason = "cannot connect to Xvfb at " + name;
        return TestDisplayState::kFailed;
    }
    XSetErrorHandler(IgnoreError);
    g_reason.clear();
    return TestDisplayState::kReady;
}

std::uint32_t Colour(const XImage* image, unsigned long pixel) {
    auto channel = [pixel](unsigned long mask) -> std::uint32_t {
        if (mask == 0) {
            return 0;
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        const unsigned long maximum = mask >> shift;
        return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
    };
    return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
}

}  // namespace

TestDisplayState StartTestDisplay(std::string* reason) {
    if (!g_started) {
        g_started = true;
        g_state = Start();
    }
    if (reason != nullptr) {
        *reason = g_reason;
    }
    return g_state;
}

void StopTestDisplay() {
    if (g_display != nullptr) {
        XCloseDisplay(g_display);
        g_display = nullptr;
    }
    EndServer();
}

bool TestDisplayCanBeWithheld() { return true; }

void WithholdTestDisplay() { unsetenv("DISPLAY"); }

TestWindow::TestWindow(int width, int height) : window_(0), width_(width), height_(height) {
    if (g_display == nullptr) {
        return;
    }
    const int screen = DefaultScreen(g_display);
    XVisualInfo visual;
    unsigned long background = TestWindow::kBackground;
    if (!XMatchVisualInfo(g_display, screen, 24, TrueColor, &visual) ||
        visual.visual != DefaultVisual(g_display, screen)) {
        background = WhitePixel(g_display, screen);
    }
    const int cell = g_next_cell++ % kCells;
    window_ = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), cell % kCellsPerRow * kCellWidth,
                                  cell / kCellsPerRow * kCellHeight, static_cast<unsigned int>(width),
                                  static_cast<unsigned int>(height), 0, BlackPixel(g_display, screen), background);
    XMapRaised(g_display, window_);
    // Without a window manager the map takes effect when the server handles it.
    const auto deadline = std::chrono::steady_clock::now() + kMapDeadline;
    XWindowAttributes attributes{};
    do {
        XSync(g_display, False);
    } while (XGetWindowAttributes(g_display, window_, &attributes) != 0 && attributes.map_state != IsViewable &&
             std::chrono::steady_clock::now() < deadline);
}

TestWindow::~TestWindow() { Destroy(); }

bool TestWindow::Exists() const {
    if (g_display == nullptr || window_ == 0) {
        return false;
    }
    XWindowAttributes attributes;
    return XGetWindowAttributes(g_display, window_, &attributes) != 0;
}

void TestWindow::Destroy() {
    if (Exists()) {
        XDestroyWindow(g_display, window_);
        XSync(g_display, False);
    }
}

std::vector<std::uint32_t> TestWindow::ReadPixels() const {
    std::vector<std::uint32_t> pixels;
    if (!Exists()) {
        return pixels;
    }
    XImage* image = XGetImage(g_display, window_, 0, 0, static_cast<unsigned int>(width_),
                              static_cast<unsigned int>(height_), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    pixels.reserve(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            pixels.push_back(Colour(image, XGetPixel(image, x, y)));
        }
    }
    XDestroyImage(image);
    return pixels;
}
