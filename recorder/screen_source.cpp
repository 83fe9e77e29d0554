/*
 * The grabber reads the root window as a ZPixmap. On the usual 24- and
 * 32-bit TrueColor visuals its pixels are B,G,R,x bytes in memory, the
 * encoder's own layout, so libswscale only scales and turns the rows
 * bottom-up. Other visuals are refused with a sentence.
 */
#include "screen_source.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// XGetImage fails with an X error (for instance when the screen changes
// size); the default handler would end the process, so errors are noted.
// The handler is process-wide and may run on the preview's threads too.
std::atomic<int> g_last_x_error{0};

// Xlib ignores the returned value. Only the latest code is kept, so a second error overwrites the
// first.
int NoteXError(Display*, XErrorEvent* event) {
    g_last_x_error = event->error_code;
    return 0;
}

// Owns the display connection and the scaler and releases both in the destructor. failure_ is
// never cleared: once a grab has failed, later reads return false as well, even if the screen
// could be read again.
class ScreenVideo : public VideoSource {
public:
    ScreenVideo(Display* display, int screen_width, int screen_height, int width, int height)
        : display_(display), screen_width_(screen_width), screen_height_(screen_height), width_(width),
          height_(height) {}
    ~ScreenVideo() override {
        sws_freeContext(scaler_);
        XCloseDisplay(display_);
    }

    // The frame number is ignored: each call delivers the screen as it is at that moment, so the
    // pace is the caller's. The buffer holds four bytes a pixel, 3,686,400 for 1280×720.
    bool ReadFrame(long long, std::vector<unsigned char>& frame) override {
        frame.resize(static_cast<size_t>(width_) * height_ * 4);
        // Cleared before the grab, so the sentence below does not report a code left by an earlier
        // error.
        g_last_x_error = 0;
        // The rectangle keeps the size the screen had when it was opened. If the screen has shrunk
        // since, it reaches past the root window and XGetImage fails; if it has grown, only the
        // top left part is recorded.
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(screen_width_),
                                  static_cast<unsigned>(screen_height_), AllPlanes, ZPixmap);
        if (image == nullptr) {
            failure_ = "the screen could not be read (X error " + std::to_string(g_last_x_error.load()) + ")";
            return false;
        }
        const bool usable = Usable(image);
        if (usable) Scale(image, frame);
        // Freed on both paths, which is why the verdict was stored in usable beforehand.
        XDestroyImage(image);
        if (!usable) failure_ = "the screen's pixel format is not 32-bit TrueColor";
        // Scale returns nothing and reports trouble through failure_, so both have to be checked.
        return usable && failure_.empty();
    }

    std::string Failure() const override { return failure_; }

private:
    // With the low byte first, these masks put blue at the lowest address: the pixel 0x00112233
    // lies in memory as 33 22 11 00, which is what AV_PIX_FMT_BGR0 describes.
    static bool Usable(const XImage* image) {
        return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
               image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF;
    }

    void Scale(const XImage* image, std::vector<unsigned char>& frame) {
        // The context is reused while sizes and formats stay the same. Otherwise the old one is
        // freed, so the returned pointer must replace scaler_.
        scaler_ = sws_getCachedContext(scaler_, image->width, image->height, AV_PIX_FMT_BGR0, width_, height_,
                                       AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) {
            failure_ = "the screen cannot be scaled";
            return;
        }
        const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(image->data), nullptr, nullptr, nullptr};
        const int source_strides[4] = {image->bytes_per_line, 0, 0, 0};
        const int stride = width_ * 4;
        // Writing starts at the last row and steps backwards. For 1280×720 the stride is 5120, so
        // the screen's top row goes to offset 719 × 5120 = 3,681,280 and its bottom row to offset
        // 0.
        uint8_t* rows[4] = {frame.data() + static_cast<size_t>(height_ - 1) * stride, nullptr, nullptr, nullptr};
        const int strides[4] = {-stride, 0, 0, 0};
        sws_scale(scaler_, source, source_strides, 0, image->height, rows, strides);
    }

    Display* display_;
    int screen_width_, screen_height_;
    int width_, height_;
    SwsContext* scaler_ = nullptr;
    std::string failure_;
};

// The screen's size fitted within 1280×720, kept even.
void FitScreen(int screen_width, int screen_height, int& width, int& height) {
    // The 1.0 keeps small screens from being enlarged, and the tighter side decides: 1024×768
    // gives min(1, 1.25, 0.9375), so 960×720. Clearing the lowest bit below makes an odd 701 into
    // 700.
    const double fit = std::min({1.0, static_cast<double>(kScreenFitWidth) / screen_width,
                                 static_cast<double>(kScreenFitHeight) / screen_height});
    width = std::max(kMinFrameSide, static_cast<int>(screen_width * fit) & ~1);
    height = std::max(kMinFrameSide, static_cast<int>(screen_height * fit) & ~1);
}

}  // namespace

void PrepareXlibForThreads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

// Every failing return comes before input is changed and while no connection is open, so there is
// nothing to undo.
bool OpenScreen(const RecorderOptions& options, MediaInput& input, std::string* error) {
    PrepareXlibForThreads();
    const char* name = options.display_name.empty() ? std::getenv("DISPLAY") : options.display_name.c_str();
    if (name == nullptr || *name == 0) {
        *error = "no X11 display to record: DISPLAY is not set; give one with --display";
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = std::string("the X11 display '") + name + "' cannot be opened; check --display and that the X server runs";
        return false;
    }
    // Installed before the first grab, because Xlib's default handler would end the process on a
    // failed XGetImage.
    XSetErrorHandler(NoteXError);
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    if (options.width > 0) {
        input.width = options.width;
        input.height = options.height;
    } else {
        FitScreen(screen_width, screen_height, input.width, input.height);
    }
    input.fps = options.fps > 0 ? options.fps : kScreenFps;
    input.live = true;
    input.duration_seconds = options.duration_seconds;
    input.description = std::string("the screen of ") + name;
    // From here the source owns the connection and closes it when it is destroyed.
    input.video = std::make_unique<ScreenVideo>(display, screen_width, screen_height, input.width, input.height);
    return true;
}
