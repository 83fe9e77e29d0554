/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the RealVideo 4 benchmarks share: pictures of an FFmpeg source made
 * through libavfilter, and the encoder's view of them.
 */
#ifndef VANTROPEU_BENCH_RV40_SOURCE_FRAMES_H
#define VANTROPEU_BENCH_RV40_SOURCE_FRAMES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include "rv40_encoder.h"

namespace rv40_bench {

// Pictures of a libavfilter source in YUV 4:2:0, tightly packed.
class SourceFrames {
public:
    // The graph is description, then scale, then yuv420p, then the sink. A failure at any step
    // leaves sink_ null, and Next() then returns false from its first call, so callers see an
    // empty source instead of an error.
    SourceFrames(const std::string& description, int width, int height) : width_(width), height_(height) {
        graph_ = avfilter_graph_alloc();
        AVFilterContext* sink = nullptr;
        if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) <
            0) {
            return;
        }
        // This entry names the open end the parsed chain has to join. A chain's unlabelled last
        // output goes by "out", so it is linked to the sink. The name is duplicated because
        // avfilter_inout_free() frees it.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        outputs->name = av_strdup("out");
        outputs->filter_ctx = sink;
        AVFilterInOut* inputs = nullptr;
        const std::string chain =
            description + ",scale=" + std::to_string(width) + "x" + std::to_string(height) + ",format=yuv420p";
        const bool parsed = avfilter_graph_parse_ptr(graph_, chain.c_str(), &outputs, &inputs, nullptr) >= 0;
        // Parsing rewrites both lists to hold whatever is still unlinked, so both are freed
        // whether or not it succeeded.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        // Set only once the whole graph is configured, since a non-null sink_ is what lets Next()
        // pull frames.
        if (parsed && avfilter_graph_config(graph_, nullptr) >= 0) sink_ = sink;
    }
    // The graph owns its filters, so this frees the sink too and sink_ needs no release of its
    // own.
    ~SourceFrames() { avfilter_graph_free(&graph_); }
    SourceFrames(const SourceFrames&) = delete;
    SourceFrames& operator=(const SourceFrames&) = delete;

    // Pulls one frame and copies it into the caller's vectors, which keep their storage between
    // calls. At the end of the source or on an error it returns false and leaves `planes` as they
    // were.
    bool Next(std::vector<std::uint8_t> planes[3]) {
        if (sink_ == nullptr) return false;
        AVFrame* frame = av_frame_alloc();
        const bool got = av_buffersink_get_frame(sink_, frame) >= 0;
        if (got) {
            for (int p = 0; p < 3; ++p) {
                // Chroma sizes round up, so an odd width of 175 gives 88 samples a row. View()
                // works out its strides the same way, and the two must agree.
                const int w = p == 0 ? width_ : (width_ + 1) / 2;
                const int h = p == 0 ? height_ : (height_ + 1) / 2;
                planes[p].resize(static_cast<std::size_t>(w) * h);
                for (int y = 0; y < h; ++y) {
                    // libavutil may pad its rows, so linesize can exceed w and a plane can't be
                    // copied in one block.
                    const std::uint8_t* row = frame->data[p] + static_cast<std::ptrdiff_t>(y) * frame->linesize[p];
                    std::copy(row, row + w, planes[p].begin() + static_cast<std::ptrdiff_t>(y) * w);
                }
            }
        }
        av_frame_free(&frame);
        return got;
    }

private:
    int width_;
    int height_;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

// Points into `planes` without copying, so the vectors must stay alive and keep their size while
// the view is in use.
inline rv40::SourcePicture View(const std::vector<std::uint8_t> planes[3], int width) {
    rv40::SourcePicture view;
    for (int p = 0; p < 3; ++p) {
        view.planes[p] = planes[p].data();
        view.strides[p] = p == 0 ? width : (width + 1) / 2;
    }
    return view;
}

// The summed squared error of the encoder's last luma against `source`, a
// tightly packed plane of `width` x `height`.
inline double LumaSquaredError(const std::vector<std::uint8_t>& source, const rv40::Rv40Encoder& encoder, int width,
                               int height) {
    double error = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The two planes are stepped separately: `source` has no padding, while the encoder's
            // plane goes by its own stride. Samples of 10 and 13 add 9.
            const double d = source[static_cast<std::size_t>(y) * width + x] -
                             encoder.reconstructed(0)[y * encoder.reconstructed_stride(0) + x];
            error += d * d;
        }
    }
    return error;
}

}  // namespace rv40_bench

#endif
