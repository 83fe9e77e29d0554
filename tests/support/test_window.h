/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Windows of the test's own on the test display, shown and ready to be drawn
// into, with their client areas' pixels read back. The display is the
// platform's: on POSIX a private Xvfb started for the test program.
#ifndef VANTROPEU_TESTS_SUPPORT_TEST_WINDOW_H
#define VANTROPEU_TESTS_SUPPORT_TEST_WINDOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "vantropeu.h"

enum class TestDisplayState { kReady, kMissing, kFailed };

// Starts the test display once (the first call) and reports its state; the
// reason says what is missing or what failed.
TestDisplayState StartTestDisplay(std::string* reason);
// Ends what StartTestDisplay started.
void StopTestDisplay();
// Whether a test program can run without any display (POSIX: yes; Windows
// always has its desktop).
bool TestDisplayCanBeWithheld();
// Makes this process see no display, before the library's first use of one.
void WithholdTestDisplay();

class TestWindow {
public:
    // What the window shows before anything is drawn into it (0x00RRGGBB).
    static constexpr std::uint32_t kBackground = 0x00FF00FF;

    TestWindow(int width, int height);
    ~TestWindow();  // destroys the window if it still exists
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    VtWindow handle() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool Exists() const;
    // Destroys it as a host would, behind the library's back.
    void Destroy();
    // The client area as 0x00RRGGBB pixels, top row first; empty when the
    // window cannot be read.
    std::vector<std::uint32_t> ReadPixels() const;

private:
    VtWindow window_;
    int width_;
    int height_;
};

#endif
