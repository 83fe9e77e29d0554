/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Real devices for the recorder's tests: a private Xvfb server (with a
 * known picture painted on its screen) and a private PulseAudio server
 * whose null sink's monitor stands in for a microphone.
 */
#ifndef VANTROPEU_TESTS_RECORDER_TEST_SERVERS_H
#define VANTROPEU_TESTS_RECORDER_TEST_SERVERS_H

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

// An Xvfb server on a display number that it picks itself.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen_size = "640x480");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Empty when the server did not start.
    const std::string& Display() const { return display_; }
    // Ends the server now, as a crash or a log-out would.
    void End();

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

// Paints the screen of a display: its left half red, its right half blue,
// and puts the pointer at (pointer_x, pointer_y). The picture stays while
// the painter lives.
class ScreenPainter {
public:
    ScreenPainter(const std::string& display, int pointer_x, int pointer_y);
    ~ScreenPainter();
    ScreenPainter(const ScreenPainter&) = delete;
    ScreenPainter& operator=(const ScreenPainter&) = delete;
    bool Painted() const { return display_ != nullptr; }

private:
    struct _XDisplay* display_ = nullptr;
};

// A PulseAudio server of the test's own, with one null sink.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Why the server could not be started, or empty.
    const std::string& Problem() const { return problem_; }
    // "PULSE_SERVER=..." for the clients of this server.
    std::string Environment() const { return "PULSE_SERVER=unix:" + folder_ + "/native"; }
    // The null sink: what is played into it comes out of its monitor, the
    // server's default source.
    static constexpr const char* kSink = "vt_test";
    // Plays a sine of frequency Hz into the sink for seconds, at real time.
    std::unique_ptr<ChildProcess> PlayTone(int frequency, double seconds) const;

private:
    std::string folder_;
    std::string problem_;
    std::unique_ptr<ChildProcess> server_;
};

#endif
