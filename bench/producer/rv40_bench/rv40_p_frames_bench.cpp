/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Our RealVideo 4 encoder's P frames on FFmpeg's moving sources (a test
 * card, a fractal zoom), made through libavfilter: for each quantiser the
 * luma PSNR of the P frames against their source and their bits, beside
 * the same with inter 16x16 macroblocks only;
 * then the processor time of a 640x480 P frame.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "rv40_encoder.h"
#include "source_frames.h"

namespace {

using rv40_bench::LumaSquaredError;
using rv40_bench::SourceFrames;
using rv40_bench::View;

struct Result {
    double psnr = 0;                // luma, over the P frames
    double kilobits_per_frame = 0;  // of the P frames
    double milliseconds_per_frame = 0;
};

// An intra frame, then `frames` - 1 P frames at one quantiser.
Result Run(const std::string& source, int width, int height, int frames, int quantiser,
           rv40::InterMacroblockKind kind) {
    SourceFrames pictures(source, width, height);
    std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(width, height);
    std::vector<std::uint8_t> planes[3];
    double error = 0;
    double bits = 0;
    double seconds = 0;
    int coded = 0;
    for (int n = 0; n < frames && pictures.Next(planes); ++n) {
        rv40::EncodedFrame frame;
        if (n == 0) {
            rv40::IntraFrameSettings settings;
            settings.quantiser = quantiser;
            encoder->EncodeIntraFrame(View(planes, width), settings, &frame);
            continue;
        }
        rv40::InterFrameSettings settings;
        settings.quantiser = quantiser;
        settings.kind = kind;
        settings.time_stamp = n * 40;
        // Processor time, which other programs running beside it leave alone.
        const std::clock_t start = std::clock();
        encoder->EncodeInterFrame(View(planes, width), settings, &frame);
        seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        error += LumaSquaredError(planes[0], *encoder, width, height);
        bits += 8.0 * static_cast<double>(frame.bytes.size());
        ++coded;
    }
    Result result;
    if (coded == 0) return result;
    const double mse = error / (static_cast<double>(width) * height * coded);
    result.psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
    result.kilobits_per_frame = bits / 1000.0 / coded;
    result.milliseconds_per_frame = seconds * 1000.0 / coded;
    return result;
}

}  // namespace

int main() {
    struct Content {
        const char* name;
        const char* source;
    };
    const Content contents[] = {
        {"test card", "testsrc2=size=352x288:rate=25"},
        {"fractal zoom", "mandelbrot=size=352x288:rate=25"},
    };
    constexpr int kFrames = 13;
    std::printf("P frames at 352x288, %d frames (1 intra), luma PSNR over the P frames\n", kFrames);
    std::printf("%-13s %3s | %-22s | %-22s\n", "content", "q", "every type: dB  kbit/P", "16x16, no intra: dB kbit/P");
    for (const Content& content : contents) {
        for (const int quantiser : {8, 14, 20, 26}) {
            const Result all = Run(content.source, 352, 288, kFrames, quantiser, rv40::InterMacroblockKind::kChosen);
            const Result whole = Run(content.source, 352, 288, kFrames, quantiser, rv40::InterMacroblockKind::k16x16);
            std::printf("%-13s %3d | %8.2f %10.2f    | %8.2f %10.2f\n", content.name, quantiser, all.psnr,
                        all.kilobits_per_frame, whole.psnr, whole.kilobits_per_frame);
        }
    }
    const Result speed = Run("testsrc2=size=640x480:rate=25", 640, 480, 11, 16, rv40::InterMacroblockKind::kChosen);
    std::printf("640x480 test card at q16: %.1f ms of processor time per P frame (one thread)\n",
                speed.milliseconds_per_frame);
    return 0;
}
