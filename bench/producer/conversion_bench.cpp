/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "conversion_bench.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "test_sources.h"
#include "video_converter.h"

namespace conversion_bench {

namespace {

// Each converter is timed over 100 conversions that cycle through 8 frames, so frames 0 to 3 are
// converted 13 times and frames 4 to 7 12 times.
constexpr int kFrames = 100;
constexpr int kDistinctFrames = 8;
// Same within rounding: a step of one in a few pixels at most.
constexpr double kSameWithinRoundingDb = 45.0;

// Only the difference between two readings of the same clock is meaningful.
double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The black-level pass as the SDK ran it before: chroma of black 2x2
// blocks first, then every luma sample, branch by branch.
void EarlierBlackLevel(AVFrame* picture) {
    constexpr std::uint8_t kBlackAtMost = 20;
    // The order of the two passes does not affect the result: the luma pass only turns samples of
    // 20 or less into 16, which still count as black here.
    for (int y = 0; y < picture->height / 2; ++y) {
        const std::uint8_t* luma0 = picture->data[0] + static_cast<std::ptrdiff_t>(2 * y) * picture->linesize[0];
        const std::uint8_t* luma1 = luma0 + picture->linesize[0];
        std::uint8_t* u = picture->data[1] + static_cast<std::ptrdiff_t>(y) * picture->linesize[1];
        std::uint8_t* v = picture->data[2] + static_cast<std::ptrdiff_t>(y) * picture->linesize[2];
        for (int x = 0; x < picture->width / 2; ++x) {
            // The brightest of the four samples decides for the block, so a single 21 among zeros
            // keeps its colour.
            const std::uint8_t brightest =
                std::max(std::max(luma0[2 * x], luma0[2 * x + 1]), std::max(luma1[2 * x], luma1[2 * x + 1]));
            if (brightest <= kBlackAtMost) {
                u[x] = 128;
                v[x] = 128;
            }
        }
    }
    for (int y = 0; y < picture->height; ++y) {
        std::uint8_t* luma = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < picture->width; ++x) {
            // The limit is inclusive: 20 becomes 16 and 21 stays. Samples below 16 are raised to
            // 16 as well.
            luma[x] = luma[x] <= kBlackAtMost ? 16 : luma[x];
        }
    }
}

// The conversion as the SDK ran it before.
class EarlierConverter {
public:
    EarlierConverter(int width, int height)
        : width_(width),
          height_(height),
          scaler_(sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr)) {}
    ~EarlierConverter() { sws_freeContext(scaler_); }

    // The caller owns the returned frame and must free it with av_frame_free. A new one is
    // allocated on each call, which is part of the cost being measured.
    AVFrame* Convert(const std::uint8_t* dib) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width_;
        frame->height = height_;
        // Format, width and height must be set first, because the planes are sized from them. The
        // rows may be padded, so later code steps by linesize and not by width.
        av_frame_get_buffer(frame, 0);
        // The rows are stored bottom-up, so reading starts at the last stored row and steps
        // backwards. At 1280x720 that is byte 719 * 5120 = 3681280, with a stride of -5120.
        const std::uint8_t* source[1] = {dib + static_cast<std::ptrdiff_t>(height_ - 1) * width_ * 4};
        const int stride[1] = {-width_ * 4};
        sws_scale(scaler_, source, stride, 0, height_, frame->data, frame->linesize);
        EarlierBlackLevel(frame);
        return frame;
    }

private:
    int width_;
    int height_;
    SwsContext* scaler_;
};

// Both frames must have the same size. Only visible samples are compared, since row padding holds
// no picture data; chroma planes are half as wide and high as luma.
double PlanePsnr(const AVFrame* a, const AVFrame* b, int plane) {
    const int width = plane == 0 ? a->width : a->width / 2;
    const int height = plane == 0 ? a->height : a->height / 2;
    double squared = 0.0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pa = a->data[plane] + static_cast<std::ptrdiff_t>(y) * a->linesize[plane];
        const std::uint8_t* pb = b->data[plane] + static_cast<std::ptrdiff_t>(y) * b->linesize[plane];
        for (int x = 0; x < width; ++x) {
            const double d = static_cast<double>(pa[x]) - pb[x];
            squared += d * d;
        }
    }
    const double mean = squared / (static_cast<double>(width) * height);
    // Identical planes have no error to divide by, so they get a fixed 99 dB. For scale, a plane
    // off by one in every sample has a mean of 1 and gives about 48.1 dB.
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

struct Timing {
    double wall_ms = 0.0;  // a frame
    double cpu_ms = 0.0;
};

// Freeing the picture is inside the timed span, so both converters pay for handing their pictures
// back. The CPU clock adds up all threads of the process, so cpu_ms can exceed wall_ms when a
// conversion is threaded.
template <typename ConvertOne>
Timing TimeFrames(const std::vector<std::vector<std::uint8_t>>& frames, ConvertOne convert) {
    const double wall = Seconds(CLOCK_MONOTONIC);
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < kFrames; ++i) {
        AVFrame* picture = convert(frames[static_cast<std::size_t>(i % kDistinctFrames)]);
        av_frame_free(&picture);
    }
    return {(Seconds(CLOCK_MONOTONIC) - wall) * 1000.0 / kFrames,
            (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1000.0 / kFrames};
}

bool RunSize(int width, int height) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        frames.push_back(test_sources::CounterPatternFrame(width, height, i * 13));
    }
    encsession::VideoSettings video;
    video.width = width;
    video.height = height;
    video.input_fps = 25.0;
    video.black_level = true;
    encsession::VideoConverter ours;
    EarlierConverter earlier(width, height);
    if (ours.Open(video) < 0) {
        std::printf("  cannot set up our conversion at %dx%d\n", width, height);
        return false;
    }
    auto convert_ours = [&](const std::vector<std::uint8_t>& frame) {
        AVFrame* picture = nullptr;
        std::string refusal;
        ours.Convert(frame.data(), frame.size(), 0, 0, &picture, &refusal);
        return picture;
    };
    auto convert_earlier = [&](const std::vector<std::uint8_t>& frame) { return earlier.Convert(frame.data()); };
    // Once each before timing, for the comparison of the pictures.
    double lowest_psnr[3] = {99.0, 99.0, 99.0};
    for (const std::vector<std::uint8_t>& frame : frames) {
        AVFrame* a = convert_ours(frame);
        AVFrame* b = convert_earlier(frame);
        for (int plane = 0; plane < 3; ++plane) {
            // The minimum keeps one bad frame from being averaged away. Starting at 99 also caps
            // the figure: a single luma sample off by one at 1280x720 would be about 107.8 dB but
            // is reported as 99.
            lowest_psnr[plane] = std::min(lowest_psnr[plane], PlanePsnr(a, b, plane));
        }
        av_frame_free(&a);
        av_frame_free(&b);
    }
    const Timing reference = TimeFrames(frames, convert_earlier);
    const Timing measured = TimeFrames(frames, convert_ours);
    // A tie counts as faster; CPU time is printed but does not decide.
    const bool faster = measured.wall_ms <= reference.wall_ms;
    // The worst of the three planes must reach the limit.
    const bool same = *std::min_element(lowest_psnr, lowest_psnr + 3) >= kSameWithinRoundingDb;
    std::printf("  %4dx%-4d  ours %6.2f ms a frame (CPU %6.2f ms)   before %6.2f ms (CPU %6.2f ms)   ratio %.2f  %s\n",
                width, height, measured.wall_ms, measured.cpu_ms, reference.wall_ms, reference.cpu_ms,
                measured.wall_ms / reference.wall_ms, faster ? "ok" : "SLOWER");
    std::printf("             pictures against before: PSNR Y %.1f dB, U %.1f dB, V %.1f dB (lowest of %d frames, "
                "target >= %.0f)  %s;  %zu pictures made for %d frames\n",
                lowest_psnr[0], lowest_psnr[1], lowest_psnr[2], kDistinctFrames, kSameWithinRoundingDb,
                same ? "ok" : "DIFFERENT", ours.pictures_made(), kFrames + kDistinctFrames);
    return faster && same;
}

}  // namespace

bool Run() {
    std::printf("RGB to YUV conversion with the black-level prefilter, %u cores:\n",
                std::thread::hardware_concurrency());
    // Both sizes run before the results are combined, so a failure at the first still leaves the
    // second's figures printed.
    const bool hd = RunSize(1280, 720);
    const bool full_hd = RunSize(1920, 1080);
    return hd && full_hd;
}

}  // namespace conversion_bench
