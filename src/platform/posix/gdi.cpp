/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The preview's drawing calls over X11. A window handle is an X11 window of
 * the display named by DISPLAY, opened once, on first use. Device contexts,
 * bitmaps and DrawDib instances are objects of this layer: a memory device
 * context holds one selected bitmap, a window device context holds the
 * window with a graphics context of its own, and DrawDibDraw puts the image
 * into the window. Only 32-bit colour images are kept (0x00RRGGBB pixels,
 * the layout of 32-bit Windows bitmaps). Every handle is checked against the
 * live objects, so a stale or foreign handle fails as it does under GDI.
 * X errors on our connection (a window that is gone) are trapped and make
 * the call fail; they never end the process. Without a display nothing is a
 * window and nothing is drawn; memory contexts and bitmaps work regardless.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "../platform.h"

struct VtGdiObject {
    int width = 0;
    int height = 0;
    bool bottom_up = false;             // memory rows bottom-up, as in a DIB of positive height
    bool stock = false;                 // the default bitmap of a new memory context
    std::vector<std::uint32_t> pixels;  // width * height, in memory order
    VtDeviceContext* selected_into = nullptr;

    std::uint32_t& At(int x, int y) {  // y counts from the top row
        return pixels[static_cast<std::size_t>(bottom_up ? height - 1 - y : y) * width + x];
    }
};

struct VtDeviceContext {
    enum class Kind { kScreen, kWindow, kMemory };
    Kind kind = Kind::kMemory;
    int stretch_mode = 1;  // BLACKONWHITE, the initial mode of every context
    // Memory contexts: the selected bitmap.
    VtGdiObject* bitmap = nullptr;
    // Window contexts.
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
};

struct VtDrawDib {
    bool begun = false;
    int width_destination = 0;
    int height_destination = 0;
};

namespace platform {

namespace {

// Guards every object of this layer, the display connection and the error trap.
std::mutex g_gdi_lock;
std::set<const void*> g_live;  // every live context, bitmap and DrawDib instance
std::vector<VtDeviceContext*> g_window_contexts;
Display* g_display = nullptr;
VtGdiObject g_stock_bitmap = [] {
    VtGdiObject stock;
    stock.width = 1;
    stock.height = 1;
    stock.stock = true;
    stock.pixels.assign(1, 0);
    return stock;
}();

// A lost X server must not end the host's process (Xlib's default, which
// would leave its recording unfinished). Once Xlib has reported the loss,
// the connection is never used again: a later request on it can wait for
// good inside Xlib for a reply that the thread which met the loss was
// reading, or for the display's lock that it held (seen with XInitThreads,
// in XGetWindowAttributes).
std::atomic<bool> g_server_lost{false};
void KeepRunningWithoutTheServer(Display*, void*) { g_server_lost = true; }
bool ServerLost() { return g_server_lost.load(); }
// Graphics contexts of the lost connection, kept as long as the process.
std::vector<GC>* const g_lost_server_gcs = new std::vector<GC>;

Display* TheDisplay() {
    static std::once_flag opened;
    std::call_once(opened, [] {
        g_display = XOpenDisplay(nullptr);
        if (g_display != nullptr) XSetIOErrorExitHandler(g_display, KeepRunningWithoutTheServer, nullptr);
    });
    return g_display;
}

int g_trapped_error = 0;
XErrorHandler g_handler_before_trap = nullptr;

int TrapError(Display* display, XErrorEvent* error) {
    if (display == g_display) {
        g_trapped_error = error->error_code;
        return 0;
    }
    return g_handler_before_trap != nullptr ? g_handler_before_trap(display, error) : 0;
}

// Catches the X errors of the requests made while it lives (g_gdi_lock held).
class ErrorTrap {
public:
    ErrorTrap() {
        g_trapped_error = 0;
        g_handler_before_trap = XSetErrorHandler(TrapError);
    }
    ~ErrorTrap() { XSetErrorHandler(g_handler_before_trap); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request so far.
    bool Failed() {
        if (ServerLost()) {
            return true;
        }
        XSync(g_display, False);
        return g_trapped_error != 0 || ServerLost();
    }
};

bool Live(const void* object) { return object != nullptr && g_live.count(object) != 0; }

bool LiveMemoryContext(const VtDeviceContext* context) {
    return Live(context) && context->kind == VtDeviceContext::Kind::kMemory;
}

bool LiveWindowContext(const VtDeviceContext* context) {
    return Live(context) && context->kind == VtDeviceContext::Kind::kWindow;
}

bool WindowExists(Window window, XWindowAttributes* attributes) {
    if (window == 0 || TheDisplay() == nullptr || ServerLost()) {
        return false;
    }
    ErrorTrap trap;
    Status status = XGetWindowAttributes(g_display, window, attributes);
    return !trap.Failed() && status != 0;
}

void FreeWindowContext(VtDeviceContext* context) {
    if (ServerLost()) {
        // Freeing it takes the display's lock, which Xlib may never give
        // back after the loss: it stays with the dead connection.
        g_lost_server_gcs->push_back(context->gc);
    } else {
        ErrorTrap trap;
        XFreeGC(g_display, context->gc);
        trap.Failed();  // a graphics context outlives its window: nothing can fail here
    }
    std::erase(g_window_contexts, context);
    g_live.erase(context);
    delete context;
}

// A window's device contexts go with the window, as they do under Windows.
void ReclaimContextsOf(Window window) {
    std::vector<VtDeviceContext*> orphans;
    for (VtDeviceContext* context : g_window_contexts) {
        if (context->window == window) {
            orphans.push_back(context);
        }
    }
    for (VtDeviceContext* context : orphans) {
        FreeWindowContext(context);
    }
}

void ReclaimContextsOfGoneWindows() {
    std::vector<Window> gone;
    for (VtDeviceContext* context : g_window_contexts) {
        XWindowAttributes attributes;
        if (!WindowExists(context->window, &attributes)) {
            gone.push_back(context->window);
        }
    }
    for (Window window : gone) {
        ReclaimContextsOf(window);
    }
}

bool UsableHeader(const BitmapInfoHeader* header) {
    return header != nullptr && header->biBitCount == 32 && header->biCompression == kBiRgb && header->biPlanes == 1 &&
           header->biWidth > 0 && header->biHeight != 0;
}

// Nearest-neighbour mapping of a destination offset to a source offset:
// pixels are dropped or repeated, never blended (COLORONCOLOR).
int SourceOffset(int destination_offset, int destination_extent, int source_extent) {
    return static_cast<int>(static_cast<long long>(destination_offset) * source_extent / destination_extent);
}

// The source offset of every destination offset, computed once per call.
std::vector<int> SourceOffsets(int destination_extent, int source_extent) {
    std::vector<int> offsets(static_cast<std::size_t>(destination_extent));
    for (int i = 0; i < destination_extent; ++i) {
        offsets[static_cast<std::size_t>(i)] = SourceOffset(i, destination_extent, source_extent);
    }
    return offsets;
}

// Pixel value of a 0x00RRGGBB colour in the window's visual.
unsigned long VisualPixel(const Visual* visual, std::uint32_t colour) {
    if (visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF) {
        return colour;
    }
    auto channel = [](std::uint32_t value8, unsigned long mask) -> unsigned long {
        if (mask == 0) {
            return 0;
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        unsigned long maximum = mask >> shift;
        return ((value8 * maximum + 127) / 255) << shift;
    };
    return channel((colour >> 16) & 0xFF, visual->red_mask) | channel((colour >> 8) & 0xFF, visual->green_mask) |
           channel(colour & 0xFF, visual->blue_mask);
}

}  // namespace

bool IsWindow(VtWindow window) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    XWindowAttributes attributes;
    if (WindowExists(window, &attributes)) {
        return true;
    }
    if (g_display != nullptr) {
        ReclaimContextsOf(window);
    }
    return false;
}

bool GetClientRect(VtWindow window, Rect* rect) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    XWindowAttributes attributes;
    if (rect == nullptr || !WindowExists(window, &attributes)) {
        return false;
    }
    *rect = Rect{0, 0, attributes.width, attributes.height};
    return true;
}

DeviceContext GetDC(VtWindow window) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    auto* context = new VtDeviceContext;
    if (window == 0) {
        context->kind = VtDeviceContext::Kind::kScreen;
        g_live.insert(context);
        return context;
    }
    XWindowAttributes attributes;
    if (!WindowExists(window, &attributes)) {
        delete context;
        return nullptr;
    }
    ReclaimContextsOfGoneWindows();
    ErrorTrap trap;
    GC gc = XCreateGC(g_display, window, 0, nullptr);
    if (trap.Failed() || gc == nullptr) {
        delete context;
        return nullptr;
    }
    context->kind = VtDeviceContext::Kind::kWindow;
    context->window = window;
    context->gc = gc;
    context->visual = attributes.visual;
    context->depth = attributes.depth;
    g_live.insert(context);
    g_window_contexts.push_back(context);
    return context;
}

bool ReleaseDC(VtWindow window, DeviceContext context) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(context)) {
        return false;
    }
    if (context->kind == VtDeviceContext::Kind::kScreen && window == 0) {
        g_live.erase(context);
        delete context;
        return true;
    }
    if (context->kind == VtDeviceContext::Kind::kWindow && context->window == window) {
        FreeWindowContext(context);
        return true;
    }
    return false;
}

bool DestroyWindow(VtWindow window) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    XWindowAttributes attributes;
    if (!WindowExists(window, &attributes)) {
        return false;
    }
    bool destroyed;
    {
        ErrorTrap trap;
        XDestroyWindow(g_display, window);
        destroyed = !trap.Failed();
    }
    ReclaimContextsOf(window);
    return destroyed;
}

DeviceContext CreateCompatibleDC(DeviceContext context) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (context != nullptr && !Live(context)) {
        return nullptr;
    }
    auto* memory = new VtDeviceContext;
    memory->kind = VtDeviceContext::Kind::kMemory;
    memory->bitmap = &g_stock_bitmap;
    g_live.insert(memory);
    return memory;
}

GdiObject CreateBitmap(int width, int height, unsigned int planes, unsigned int bits_per_pixel, const void* bits) {
    if (width <= 0 || height <= 0 || planes != 1 || bits_per_pixel != 32) {
        return nullptr;
    }
    auto* bitmap = new VtGdiObject;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    if (bits != nullptr) {
        std::memcpy(bitmap->pixels.data(), bits, bitmap->pixels.size() * sizeof(std::uint32_t));
    }
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    g_live.insert(bitmap);
    return bitmap;
}

GdiObject CreateDIBSection(DeviceContext context, const BitmapInfo* info, unsigned int usage, void** pixels,
                           void* section, std::uint32_t) {
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    if (info == nullptr || !UsableHeader(&info->bmiHeader) || usage != kDibRgbColors || section != nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (context != nullptr && !Live(context)) {
        return nullptr;
    }
    auto* bitmap = new VtGdiObject;
    bitmap->width = info->bmiHeader.biWidth;
    bitmap->bottom_up = info->bmiHeader.biHeight > 0;
    bitmap->height = bitmap->bottom_up ? info->bmiHeader.biHeight : -info->bmiHeader.biHeight;
    bitmap->pixels.assign(static_cast<std::size_t>(bitmap->width) * bitmap->height, 0);
    if (pixels != nullptr) {
        *pixels = bitmap->pixels.data();
    }
    g_live.insert(bitmap);
    return bitmap;
}

GdiObject SelectObject(DeviceContext context, GdiObject object) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    bool known = object == &g_stock_bitmap || Live(object);
    if (!LiveMemoryContext(context) || !known) {
        return nullptr;
    }
    if (object->selected_into != nullptr && object->selected_into != context && !object->stock) {
        return nullptr;  // a bitmap is selected into one context at a time
    }
    VtGdiObject* replaced = context->bitmap;
    if (!replaced->stock) {
        replaced->selected_into = nullptr;
    }
    context->bitmap = object;
    if (!object->stock) {
        object->selected_into = context;
    }
    return replaced;
}

int SetStretchBltMode(DeviceContext context, int mode) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(context) || mode < 1 || mode > 4) {
        return 0;
    }
    int replaced = context->stretch_mode;
    context->stretch_mode = mode;
    return replaced;
}

// Scales by sampling in every stretching mode: the stand-in keeps colour
// images only, where COLORONCOLOR's dropping and repeating is what counts.
bool StretchBlt(DeviceContext destination, int x_destination, int y_destination, int width_destination,
                int height_destination, DeviceContext source, int x_source, int y_source, int width_source,
                int height_source, std::uint32_t raster_operation) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!LiveMemoryContext(destination) || !LiveMemoryContext(source) || raster_operation != kSrcCopy ||
        width_destination <= 0 || height_destination <= 0 || width_source <= 0 || height_source <= 0) {
        return false;
    }
    VtGdiObject& to = *destination->bitmap;
    VtGdiObject& from = *source->bitmap;
    if (to.stock) {
        return false;
    }
    const std::vector<int> source_columns = SourceOffsets(width_destination, width_source);
    for (int dy = 0; dy < height_destination; ++dy) {
        int ty = y_destination + dy;
        int sy = y_source + SourceOffset(dy, height_destination, height_source);
        if (ty < 0 || ty >= to.height || sy < 0 || sy >= from.height) {
            continue;
        }
        for (int dx = 0; dx < width_destination; ++dx) {
            int tx = x_destination + dx;
            int sx = x_source + source_columns[static_cast<std::size_t>(dx)];
            if (tx < 0 || tx >= to.width || sx < 0 || sx >= from.width) {
                continue;
            }
            to.At(tx, ty) = from.At(sx, sy);
        }
    }
    return true;
}

long GetBitmapBits(GdiObject bitmap, long count, void* bits) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(bitmap) || count <= 0 || bits == nullptr) {
        return 0;
    }
    const long row_bytes = static_cast<long>(bitmap->width) * 4;
    const long total = row_bytes * bitmap->height;
    const long copied = count < total ? count : total;
    auto* out = static_cast<unsigned char*>(bits);
    for (long done = 0; done < copied; done += row_bytes) {
        const int row = static_cast<int>(done / row_bytes);
        const long length = copied - done < row_bytes ? copied - done : row_bytes;
        std::memcpy(out + done, &bitmap->At(0, row), static_cast<std::size_t>(length));
    }
    return copied;
}

bool DeleteDC(DeviceContext context) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!LiveMemoryContext(context)) {
        return false;
    }
    if (!context->bitmap->stock) {
        context->bitmap->selected_into = nullptr;
    }
    g_live.erase(context);
    delete context;
    return true;
}

bool DeleteObject(GdiObject object) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (object == &g_stock_bitmap) {
        return true;
    }
    if (!Live(object) || object->selected_into != nullptr) {
        return false;  // a selected bitmap stays until it is selected out
    }
    g_live.erase(object);
    delete object;
    return true;
}

DrawDib DrawDibOpen() {
    auto* drawdib = new VtDrawDib;
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    g_live.insert(drawdib);
    return drawdib;
}

bool DrawDibBegin(DrawDib drawdib, DeviceContext context, int width_destination, int height_destination,
                  const BitmapInfoHeader* header, int width_source, int height_source, unsigned int) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(drawdib) || !Live(context) || !UsableHeader(header) || width_destination <= 0 ||
        height_destination <= 0 || width_source <= 0 || height_source <= 0) {
        return false;
    }
    drawdib->begun = true;
    drawdib->width_destination = width_destination;
    drawdib->height_destination = height_destination;
    return true;
}

unsigned int DrawDibRealize(DrawDib, DeviceContext, bool) {
    return 0;  // true-colour visuals have no palette to realize
}

bool DrawDibDraw(DrawDib drawdib, DeviceContext context, int x_destination, int y_destination, int width_destination,
                 int height_destination, const BitmapInfoHeader* header, const void* bits, int x_source, int y_source,
                 int width_source, int height_source, unsigned int) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(drawdib) || !LiveWindowContext(context) || !UsableHeader(header) || bits == nullptr ||
        width_destination <= 0 || height_destination <= 0 || width_source <= 0 || height_source <= 0 || x_source < 0 ||
        y_source < 0) {
        return false;
    }
    const int image_width = header->biWidth;
    const int image_height = header->biHeight > 0 ? header->biHeight : -header->biHeight;
    if (x_source + width_source > image_width || y_source + height_source > image_height || ServerLost()) {
        return false;
    }
    XImage* image = XCreateImage(g_display, context->visual, static_cast<unsigned int>(context->depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned int>(width_destination),
                                 static_cast<unsigned int>(height_destination), 32, 0);
    if (image == nullptr) {
        return false;
    }
    // XDestroyImage frees the pixels with free().
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * image->height));
    // The usual 24-bit visual holds 0x00RRGGBB in 32 little-endian bits:
    // pixels are stored as they are, without XPutPixel's conversion.
    const bool stored_as_they_are = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                                    VisualPixel(context->visual, 0x123456) == 0x123456;
    const auto* rows = static_cast<const unsigned char*>(bits);
    const std::vector<int> source_columns = SourceOffsets(width_destination, width_source);
    for (int dy = 0; dy < height_destination; ++dy) {
        const int sy = y_source + SourceOffset(dy, height_destination, height_source);
        const int memory_row = header->biHeight > 0 ? image_height - 1 - sy : sy;
        const unsigned char* row = rows + static_cast<std::size_t>(memory_row) * image_width * 4;
        for (int dx = 0; dx < width_destination; ++dx) {
            const int sx = x_source + source_columns[static_cast<std::size_t>(dx)];
            std::uint32_t colour;
            std::memcpy(&colour, row + static_cast<std::size_t>(sx) * 4, sizeof colour);
            colour &= 0xFFFFFF;
            if (stored_as_they_are) {
                std::memcpy(image->data + static_cast<std::size_t>(dy) * image->bytes_per_line + dx * 4, &colour,
                            sizeof colour);
            } else {
                XPutPixel(image, dx, dy, VisualPixel(context->visual, colour));
            }
        }
    }
    bool drawn;
    {
        ErrorTrap trap;
        XPutImage(g_display, context->window, context->gc, image, 0, 0, x_destination, y_destination,
                  static_cast<unsigned int>(width_destination), static_cast<unsigned int>(height_destination));
        drawn = !trap.Failed();
    }
    XDestroyImage(image);
    return drawn;
}

bool DrawDibEnd(DrawDib drawdib) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(drawdib)) {
        return false;
    }
    drawdib->begun = false;
    return true;
}

bool DrawDibClose(DrawDib drawdib) {
    std::lock_guard<std::mutex> guard(g_gdi_lock);
    if (!Live(drawdib)) {
        return false;
    }
    g_live.erase(drawdib);
    delete drawdib;
    return true;
}

}  // namespace platform
