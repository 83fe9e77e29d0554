/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "test_servers.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

}  // namespace

// Starts Xvfb and reads the display number it picked from a pipe. If the pipe fails, Xvfb ends
// early or 20 seconds pass, display_ stays empty, which is how callers learn of it.
XvfbServer::XvfbServer(const std::string& screen_size) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    // Xvfb is told to write its number to descriptor 3, so the pipe's write end passed as the last
    // argument has to be that descriptor in the child.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen_size + "x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, pipe_fds[1]);
    // With this copy closed, read gives 0 once the child's end is gone. If it stayed open, a dead
    // Xvfb would be noticed only at the deadline.
    close(pipe_fds[1]);
    // Xvfb writes its display number once it accepts clients.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    // The number may arrive in pieces, so only the newline shows that it is whole.
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        char text[16];
        const ssize_t got = read(pipe_fds[0], text, sizeof text);
        if (got > 0) {
            number.append(text, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else {
            // The read end does not block, so a negative result normally means nothing has been
            // written yet.
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    close(pipe_fds[0]);
    // "99\n" becomes ":99". Digits without their newline are dropped, since more could have
    // followed.
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer() { End(); }

// The reset makes a second call do nothing, so the destructor may follow an explicit End. display_
// keeps its text afterwards.
void XvfbServer::End() {
    if (server_) {
        server_->Signal(SIGTERM);
        server_->Wait(seconds(10));
        server_.reset();
    }
}

ScreenPainter::ScreenPainter(const std::string& display, int pointer_x, int pointer_y) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return;
    const int screen = DefaultScreen(connection);
    const Window root = RootWindow(connection, screen);
    const int width = DisplayWidth(connection, screen);
    const int height = DisplayHeight(connection, screen);
    XSetWindowAttributes attributes{};
    // A window manager leaves override-redirect windows alone, so they keep their place and get no
    // frame.
    attributes.override_redirect = True;
    const unsigned long colours[2] = {0xFF0000, 0x0000FF};  // TrueColor: red, blue
    for (int half = 0; half < 2; ++half) {
        attributes.background_pixel = colours[half];
        // On a screen 640 wide the windows start at 0 and 320, each 320 wide. half is multiplied
        // before the division; half / 2 would be 0 for both.
        const Window window = XCreateWindow(connection, root, half * width / 2, 0, static_cast<unsigned>(width / 2),
                                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
        XMapWindow(connection, window);
    }
    // With no source window and the root as destination, the coordinates are absolute on the
    // screen.
    XWarpPointer(connection, None, root, 0, 0, 0, 0, pointer_x, pointer_y);
    // Waits until the X server has handled the requests above, as Xlib otherwise only buffers
    // them. Without it a recorder started next could meet an unpainted screen.
    XSync(connection, False);
    display_ = connection;
}

ScreenPainter::~ScreenPainter() {
    // Closing the connection makes the X server destroy the windows it created, and the picture
    // goes with them.
    if (display_ != nullptr) XCloseDisplay(display_);
}

// Starts the server in a scratch folder and polls it until it answers. Each failure leaves its
// reason in problem_, so an empty Problem() means the server is usable.
PulseServer::PulseServer() {
    if (access("/usr/bin/pulseaudio", X_OK) != 0 || access("/usr/bin/pactl", X_OK) != 0) {
        problem_ = "PulseAudio (pulseaudio, pactl) is not installed";
        return;
    }
    folder_ = MakeScratchFolder("pulse");
    const std::string socket = folder_ + "/native";
    // Its own home and runtime folders: nothing of a desktop's server is used.
    const std::vector<std::string> environment = {"HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_,
                                                  "PULSE_RUNTIME_PATH=" + folder_,
                                                  "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY="};
    // -n skips the default start-up script, so only the modules loaded with -L are there. The idle
    // time of -1 keeps the server up while no client is connected.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                 "--use-pid-file=no", "-L", std::string("module-null-sink sink_name=") + kSink, "-L",
                                 "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                 "--log-target=stderr"},
        environment);
    const auto deadline = std::chrono::steady_clock::now() + seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // This call is both the readiness test and a set-up step: it succeeds only once the socket
        // answers, and then the sink's monitor is the default source.
        if (RunToEnd({"pactl", "-s", "unix:" + socket, "set-default-source", std::string(kSink) + ".monitor"},
                     seconds(10)) == 0) {
            return;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    // The server's stderr has to be read before the reset, which gives up the child it comes from.
    problem_ = "PulseAudio did not start here: " + server_->Stderr();
    server_.reset();
}

PulseServer::~PulseServer() {
    if (server_) {
        // The server is ended before its folder is removed, because its socket lies in there.
        server_->Signal(SIGTERM);
        server_->Wait(seconds(10));
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

// Returns without waiting for the tone; the caller holds the player. -re makes ffmpeg read its
// input at real speed, so a tone of 2.5 seconds takes about that long to play.
std::unique_ptr<ChildProcess> PulseServer::PlayTone(int frequency, double seconds) const {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(frequency) + ":duration=" + std::to_string(seconds),
                                 "-f", "pulse", "-device", kSink, "tone"},
        std::vector<std::string>{Environment()});
}
