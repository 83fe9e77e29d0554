/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Test windows as real Win32 windows on the desktop, read back through GDI.
#include "../test_window.h"

#include <windows.h>

#include <string>

namespace {

const wchar_t kClassName[] = L"VantropeuTestWindow";
// Windows are placed in cells of a grid on the desktop, one after the other,
// so that windows living at the same time do not cover each other.
constexpr int kCellWidth = 80;
constexpr int kCellHeight = 60;
constexpr int kCellsPerRow = 8;
constexpr int kCells = 64;
int g_next_cell = 0;

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool RegisterTestClass() {
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClassName;
        const COLORREF background = RGB((TestWindow::kBackground >> 16) & 0xFF, (TestWindow::kBackground >> 8) & 0xFF,
                                        TestWindow::kBackground & 0xFF);
        window_class.hbrBackground = CreateSolidBrush(background);
        return RegisterClassW(&window_class) != 0;
    }();
    return registered;
}

HWND Native(VtWindow window) { return static_cast<HWND>(window); }

}  // namespace

TestDisplayState StartTestDisplay(std::string* reason) {
    if (reason != nullptr) {
        reason->clear();
    }
    return TestDisplayState::kReady;  // the desktop is always there
}

void StopTestDisplay() {}

bool TestDisplayCanBeWithheld() { return false; }

void WithholdTestDisplay() {}

TestWindow::TestWindow(int width, int height) : window_(nullptr), width_(width), height_(height) {
    if (!RegisterTestClass()) {
        return;
    }
    // A pop-up window has no frame: its client area is the whole window.
    const int cell = g_next_cell++ % kCells;
    // On top of every other window, so that what is read back is its own.
    const DWORD extended_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    window_ = CreateWindowExW(extended_style, kClassName, L"", WS_POPUP | WS_VISIBLE, cell % kCellsPerRow * kCellWidth,
                              cell / kCellsPerRow * kCellHeight, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_ != nullptr) {
        ShowWindow(Native(window_), SW_SHOWNOACTIVATE);
        UpdateWindow(Native(window_));
        PumpMessages();
    }
}

TestWindow::~TestWindow() { Destroy(); }

bool TestWindow::Exists() const { return window_ != nullptr && IsWindow(Native(window_)) != FALSE; }

void TestWindow::Destroy() {
    if (Exists()) {
        DestroyWindow(Native(window_));
        PumpMessages();
    }
}

std::vector<std::uint32_t> TestWindow::ReadPixels() const {
    std::vector<std::uint32_t> pixels;
    if (!Exists()) {
        return pixels;
    }
    PumpMessages();
    HDC window_dc = GetDC(Native(window_));
    HDC memory = CreateCompatibleDC(window_dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(memory, copy);
    const bool copied = BitBlt(memory, 0, 0, width_, height_, window_dc, 0, 0, SRCCOPY) != FALSE;
    GdiFlush();
    if (copied && bits != nullptr) {
        const auto* source = static_cast<const std::uint32_t*>(bits);
        pixels.assign(source, source + static_cast<std::size_t>(width_) * height_);
        for (std::uint32_t& pixel : pixels) {
            pixel &= 0x00FFFFFF;
        }
    }
    SelectObject(memory, before);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(Native(window_), window_dc);
    return pixels;
}
