/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sample_cost_bench.h"

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "test_media.h"

namespace sample_cost_bench {

namespace {

constexpr int kFrames = 100;
// The pictures are made before the clocks start and then sent in turn, ten times each, so making
// them isn't part of the cost.
constexpr int kDistinctFrames = 10;
constexpr double kFps = 25.0;
constexpr int kDefaultAudience = 14;

using Picture = std::vector<std::uint8_t>;

// Processor time summed over every thread of the process, so over a stretch of parallel work it
// can grow faster than WallSeconds().
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The monotonic clock doesn't jump when the system time is set, so differences between two
// readings hold.
double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Converts between a bottom-up BGR0 picture and planar YUV 4:2:0, as a
// host would (libswscale, bilinear).
class HostConverter {
public:
    // Both sides have the same size, so only the layout changes. One object converts in one
    // direction, fixed here by `to_rgb`.
    HostConverter(int width, int height, bool to_rgb)
        : width_(width),
          height_(height),
          to_rgb_(to_rgb),
          context_(sws_getContext(width, height, to_rgb ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0, width, height,
                                  to_rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr)) {}
    ~HostConverter() { sws_freeContext(context_); }
    HostConverter(const HostConverter&) = delete;
    HostConverter& operator=(const HostConverter&) = delete;

    // `from` must hold a full picture in the source layout. `to` is resized here and can be reused
    // from call to call, which spares an allocation for each frame.
    void Convert(const Picture& from, Picture& to) const {
        const int chroma_width = (width_ + 1) / 2;
        const std::ptrdiff_t luma = static_cast<std::ptrdiff_t>(width_) * height_;
        const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(chroma_width) * ((height_ + 1) / 2);
        // A bottom-up picture is handed over as a pointer to its last row in memory with a
        // negative stride, so the top line of the image lands there. At 640x480 the offset is 479
        // * 640 * 4 = 1226240 bytes.
        const std::ptrdiff_t last_row = static_cast<std::ptrdiff_t>(height_ - 1) * width_ * 4;
        if (to_rgb_) {
            // The extra 64 bytes give the scaler room to write past the end of a row; the top line
            // sits at the very end of the picture. They are cut off again after the conversion,
            // because the caller sends size() bytes as the sample.
            to.resize(static_cast<std::size_t>(width_) * height_ * 4 + 64);
            const std::uint8_t* source[3] = {from.data(), from.data() + luma, from.data() + luma + chroma};
            const int source_strides[3] = {width_, chroma_width, chroma_width};
            std::uint8_t* target[1] = {to.data() + last_row};
            const int target_strides[1] = {-width_ * 4};
            sws_scale(context_, source, source_strides, 0, height_, target, target_strides);
            to.resize(static_cast<std::size_t>(width_) * height_ * 4);
        } else {
            to.resize(static_cast<std::size_t>(luma + 2 * chroma));
            const std::uint8_t* source[1] = {from.data() + last_row};
            const int source_strides[1] = {-width_ * 4};
            std::uint8_t* target[3] = {to.data(), to.data() + luma, to.data() + luma + chroma};
            const int target_strides[3] = {width_, chroma_width, chroma_width};
            sws_scale(context_, source, source_strides, 0, height_, target, target_strides);
        }
    }

private:
    int width_;
    int height_;
    bool to_rgb_;
    SwsContext* context_;
};

enum class Way { kRgb32, kYuv420, kYuv420ThroughRgb32 };

// The times mean something only when `ran` is true; each early return in Encode() leaves it false.
struct Cost {
    bool ran = false;
    double cpu_ms = 0.0;  // a frame
    double wall_ms = 0.0;
};

// Pushes kFrames pictures through one job and divides the time taken by their number. `rgb` and
// `yuv` must each hold kDistinctFrames pictures of this size.
Cost Encode(sdk_driver::SdkLibrary& sdk, int width, int height, Way way, const std::vector<Picture>& rgb,
            const std::vector<Picture>& yuv) {
    sdk_driver::JobOptions options;
    // The process id in the name keeps two benchmarks running at once from writing the same file.
    options.filename = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                       "/vantropeu_sample_cost_" + std::to_string(getpid()) + ".rm";
    options.width = width;
    options.height = height;
    options.fps = kFps;
    options.audio = false;
    options.audience = kDefaultAudience;
    // On the way through RGB32 the SDK is handed converted pictures, so its pin is set up for
    // RGB32 there as well.
    options.video_type = way == Way::kYuv420 ? producer::kVideoSampleYuv420 : producer::kVideoSampleRgb32;
    Cost cost;
    {
        sdk_driver::DirectJob job(sdk, options);
        if (job.setup_status() < 0) {
            return cost;  // the SDK does not take this pin format
        }
        // Built before the clocks are read, so setting up the scaler isn't counted, while each
        // Convert() call in the loop is.
        HostConverter to_rgb(width, height, true);
        Picture converted;
        // Read ahead of Start(), so the cost of starting is shared out over the frames too.
        const double cpu = CpuSeconds();
        const double wall = WallSeconds();
        if (job.Start() < 0) {
            return cost;
        }
        for (int i = 0; i < kFrames; ++i) {
            const std::size_t k = static_cast<std::size_t>(i % kDistinctFrames);
            const Picture* sample = way == Way::kRgb32 ? &rgb[k] : &yuv[k];
            if (way == Way::kYuv420ThroughRgb32) {
                to_rgb.Convert(yuv[k], converted);
                sample = &converted;
            }
            // Times are in milliseconds, and each frame ends where the next begins: at 25 frames a
            // second frame 1 runs from 40 to 80.
            const auto start = static_cast<std::int64_t>(i * 1000 / kFps);
            const auto end = static_cast<std::int64_t>((i + 1) * 1000 / kFps);
            if (job.Send(job.video_pin(), sample->data(), static_cast<std::uint32_t>(sample->size()), start, end) < 0) {
                return cost;
            }
        }
        // The end-of-stream sample carries no data and starts where the last frame ended, at 100 *
        // 1000 / 25 = 4000 ms.
        const auto end = static_cast<std::int64_t>(kFrames * 1000 / kFps);
        if (job.Send(job.video_pin(), nullptr, 0, end, end + 50, producer::kSampleEndOfStream) < 0) {
            return cost;
        }
        // Comes before the clocks are read again, so the work done in releasing the job is part of
        // the figure.
        job.Release();
        // Seconds for the whole run become milliseconds a frame: 2.5 s over 100 frames is 25 ms.
        cost.cpu_ms = (CpuSeconds() - cpu) * 1000.0 / kFrames;
        cost.wall_ms = (WallSeconds() - wall) * 1000.0 / kFrames;
        cost.ran = true;
    }
    std::remove(options.filename.c_str());
    return cost;
}

bool RunSize(sdk_driver::SdkLibrary& sdk, int width, int height) {
    std::vector<Picture> rgb;
    std::vector<Picture> yuv;
    HostConverter to_yuv(width, height, false);
    for (int i = 0; i < kDistinctFrames; ++i) {
        rgb.push_back(test_media::PatternFrame(width, height, i * 7));
        Picture planar;
        // The planar pictures are made from the RGB ones, so all three rows encode the same
        // content and differ only in layout.
        to_yuv.Convert(rgb.back(), planar);
        yuv.push_back(std::move(planar));
    }
    struct Row {
        Way way;
        const char* name;
    };
    const Row rows[] = {{Way::kRgb32, "RGB32 samples"},
                        {Way::kYuv420, "YUV 4:2:0 samples"},
                        {Way::kYuv420ThroughRgb32, "YUV 4:2:0 through RGB32"}};
    bool ok = true;
    Cost through{};
    Cost direct{};
    for (const Row& row : rows) {
        const Cost cost = Encode(sdk, width, height, row.way, rgb, yuv);
        if (!cost.ran) {
            std::printf("  %4dx%-4d  %-24s refused by this SDK\n", width, height, row.name);
            // Only the direct YUV 4:2:0 row may fail without failing the benchmark, as an SDK may
            // lack that pin type. The other two rows send RGB32, which has to work.
            ok = ok && row.way == Way::kYuv420;
            continue;
        }
        if (row.way == Way::kYuv420) {
            direct = cost;
        } else if (row.way == Way::kYuv420ThroughRgb32) {
            through = cost;
        }
        std::printf("  %4dx%-4d  %-24s CPU %6.2f ms a frame   wall %6.2f ms a frame\n", width, height, row.name,
                    cost.cpu_ms, cost.wall_ms);
    }
    // Needs both rows. With 6 ms direct and 10 ms through RGB32 it prints 0.60; below 1 the direct
    // way is cheaper.
    if (direct.ran && through.ran) {
        std::printf("  %4dx%-4d  YUV 4:2:0 as it comes costs %.2f of the way through RGB32\n", width, height,
                    direct.cpu_ms / through.cpu_ms);
    }
    return ok;
}

}  // namespace

bool Run(sdk_driver::SdkLibrary& sdk) {
    std::printf("The SDK's cost of a picture by its layout, %d video frames at the default audience:\n", kFrames);
    // Both results are stored before they are combined, so a failure at the first size doesn't
    // skip the second.
    const bool vga = RunSize(sdk, 640, 480);
    const bool hd = RunSize(sdk, 1280, 720);
    return vga && hd;
}

}  // namespace sample_cost_bench
