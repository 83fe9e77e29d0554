/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "test_sources.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace test_sources {

namespace {

// The members stand in the byte order of the pixels in memory.
struct Bgr {
    std::uint8_t b, g, r;
};

// White, yellow, cyan, green, magenta, red, blue.
constexpr Bgr kBars[] = {{235, 235, 235}, {16, 235, 235}, {235, 235, 16}, {16, 235, 16},
                         {235, 16, 235},  {16, 16, 235},  {235, 16, 16}};
// Twelve bits count up to 4095; from 4096 on the counter shows only the low bits and starts again
// at 0.
constexpr int kCounterBits = 12;

// The text is usable for unknown codes too, as av_strerror then writes a generic message.
std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

// Draws in layers, each over the one before: shaded bars, the bouncing box, then the counter,
// which therefore stays readable. The picture depends on nothing but the size and index, which
// must not be negative.
std::vector<std::uint8_t> CounterPatternFrame(int width, int height, int index) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4, 0);
    auto pixel = [&](int x, int y) {  // y counted from the top
        return frame.data() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
    };
    // The right and bottom edges are exclusive, and the rectangle is cut to the picture, so
    // callers may pass one that reaches outside it.
    auto fill = [&](int x0, int y0, int x1, int y1, Bgr colour) {
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                std::uint8_t* p = pixel(x, y);
                p[0] = colour.b;
                p[1] = colour.g;
                p[2] = colour.r;
            }
        }
    };
    constexpr int bars = static_cast<int>(sizeof kBars / sizeof kBars[0]);
    for (int y = 0; y < height; ++y) {
        // The shade rises from 0 at the top to just under 255 at the bottom and makes up a quarter
        // of each pixel, so the bars also vary vertically.
        const int shade = 255 * y / height;
        for (int x = 0; x < width; ++x) {
            // The bars scroll left by one pixel a frame and wrap round. At width 320 and index 0,
            // x 45 gives 315 / 320 = 0, the white bar, and x 46 gives 322 / 320 = 1, the yellow
            // one.
            const Bgr bar = kBars[((x + index) % width) * bars / width];
            std::uint8_t* p = pixel(x, y);
            p[0] = static_cast<std::uint8_t>((bar.b * 3 + shade) / 4);
            p[1] = static_cast<std::uint8_t>((bar.g * 3 + shade) / 4);
            p[2] = static_cast<std::uint8_t>((bar.r * 3 + shade) / 4);
        }
    }
    // A black box bouncing across once every 50 frames.
    const int side = std::max(8, height / 6);
    const int phase = index % 50;
    // Travel climbs from 0 to 25 and falls back to 1. At 320 x 240 the box is 40 wide, so it
    // stands at 0 in frame 0, at 280, touching the right edge, in frame 25, and at 11 in frame 49.
    const int travel = phase < 25 ? phase : 50 - phase;
    const int box_x = travel * (width - side) / 25;
    fill(box_x, height / 2 - side / 2, box_x + side, height / 2 + side / 2, {16, 16, 16});
    // The counter: a black band with one cell per bit, white for a 1. Cells
    // are whole 8 x 8 blocks of the picture, as a caption's strokes are at
    // larger sizes; the bits that do not fit the width are left out.
    const int cell = std::max(8, height / 60 / 8 * 8);
    fill(0, 0, width, 3 * cell, {0, 0, 0});
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // The highest bit comes first, at the left. Index 5 lights bits 9 and 11, which with cells
        // of 8 pixels start at x 152 and 184.
        if ((index >> (kCounterBits - 1 - bit)) & 1) {
            const int x = cell + bit * 2 * cell;
            fill(x, cell, x + cell, 2 * cell, {255, 255, 255});
        }
    }
    return frame;
}

std::vector<std::uint8_t> TopFirstPicture(const std::vector<std::uint8_t>& frame, int width, int height, int to_width,
                                          int to_height, int stride) {
    if (stride == 0) {
        stride = width * 4;
    }
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(to_width) * to_height * 4, 0);
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, to_width, to_height, AV_PIX_FMT_BGR0,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Without a scaler the result is an all-zero picture of the size asked for.
    if (scaler == nullptr) {
        return picture;
    }
    // Reading starts at the last row in memory, the top of the picture, and the negative stride
    // walks back from there, so swscale flips the rows while it scales.
    const std::uint8_t* source[1] = {frame.data() + static_cast<std::ptrdiff_t>(height - 1) * stride};
    const int source_stride[1] = {-stride};
    std::uint8_t* target[1] = {picture.data()};
    const int target_stride[1] = {to_width * 4};
    sws_scale(scaler, source, source_stride, 0, height, target, target_stride);
    sws_freeContext(scaler);
    return picture;
}

// Owns the graph and the reused frame; the sink belongs to the graph and is freed with it. Both
// free calls accept null, so a half-built object can be destroyed on an early return.
struct FilterFrames::Graph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = nullptr;
    ~Graph() {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
    }
};

std::string MandelbrotSource(int width, int height, double fps) {
    return "mandelbrot=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + std::to_string(fps);
}

// graph_ is set only once everything has succeeded. After a failure it stays null, error_ tells
// why, and Next returns false.
FilterFrames::FilterFrames(const std::string& source, int width, int height) : width_(width), height_(height) {
    auto graph = std::make_unique<Graph>();
    graph->graph = avfilter_graph_alloc();
    graph->frame = av_frame_alloc();
    if (graph->graph == nullptr || graph->frame == nullptr) {
        error_ = "cannot allocate the filter graph";
        return;
    }
    // One thread: the frames are the same on every machine, and nothing runs
    // beside the test's own threads.
    graph->graph->nb_threads = 1;
    // Rows flipped so that memory holds them bottom-up, as a DIB does.
    const std::string description = source + ",scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                    ":flags=neighbor,format=bgr0,vflip,buffersink@out";
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    int error = avfilter_graph_parse2(graph->graph, description.c_str(), &inputs, &outputs);
    // The lists of unconnected pads belong to the caller, whether or not the parsing succeeded.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (error >= 0) {
        error = avfilter_graph_config(graph->graph, nullptr);
    }
    // The sink is found again by the instance name given to it in the description.
    graph->sink = avfilter_graph_get_filter(graph->graph, "buffersink@out");
    if (error < 0 || graph->sink == nullptr) {
        error_ = "cannot set up the source " + source + ": " + ErrorText(error);
        return;
    }
    graph_ = std::move(graph);
}

// Defined here, where Graph is a complete type, as deleting it requires.
FilterFrames::~FilterFrames() = default;

// Returns false at the end of the source as well as on an error, and then leaves the caller's
// frame as it was.
bool FilterFrames::Next(std::vector<std::uint8_t>& frame) {
    if (graph_ == nullptr) {
        return false;
    }
    const int error = av_buffersink_get_frame(graph_->sink, graph_->frame);
    if (error < 0) {
        error_ = "no frame from the source: " + ErrorText(error);
        return false;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 4;
    frame.resize(row_bytes * height_);
    for (int y = 0; y < height_; ++y) {
        // Copied row by row because linesize may include padding or be negative, as vflip can make
        // it; the result is tightly packed.
        std::memcpy(frame.data() + y * row_bytes,
                    graph_->frame->data[0] + static_cast<std::ptrdiff_t>(y) * graph_->frame->linesize[0], row_bytes);
    }
    av_frame_unref(graph_->frame);
    return true;
}

// Any name other than "mandelbrot" selects the counter pattern.
FrameSource::FrameSource(const std::string& name, int width, int height, double fps) : width_(width), height_(height) {
    if (name == "mandelbrot") {
        mandelbrot_ = std::make_unique<FilterFrames>(MandelbrotSource(width, height, fps), width, height);
    }
}

// The Mandelbrot source ignores index and moves on one frame with each call, so frames must be
// asked for in order and once each. The reference is to a shared buffer that the next call
// overwrites.
const std::vector<std::uint8_t>& FrameSource::Frame(int index) {
    if (mandelbrot_ != nullptr) {
        if (!mandelbrot_->Next(frame_)) {
            // A source that failed or ran out gives black frames of the right size, so the caller
            // gets no sign of it here.
            frame_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
        }
    } else {
        frame_ = CounterPatternFrame(width_, height_, index);
    }
    return frame_;
}

}  // namespace test_sources
