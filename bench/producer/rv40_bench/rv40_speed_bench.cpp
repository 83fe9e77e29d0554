/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The speed of our RealVideo 4 encoder beside what it costs in quality: for
 * each size of FFmpeg's moving test card, the wall time of an intra frame
 * and of a P frame (quantiser 20, vectors within 16 samples), the bits of a
 * P frame and the luma PSNR of the P frames against their source, with one
 * thread in one slice and with more threads in as many slices. Times are
 * medians over the frames, which programs running beside it disturb less
 * than means.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rv40_encoder.h"
#include "source_frames.h"

namespace {

using rv40_bench::LumaSquaredError;
using rv40_bench::SourceFrames;
using rv40_bench::View;

struct Result {
    double intra_ms = 0;
    double inter_ms = 0;
    double kilobits_per_p = 0;
    double psnr = 0;          // luma, over the P frames
    double inter_cpu_ms = 0;  // processor time of a P frame, every thread's
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Three intra frames (the first warms up), then `frames` P frames.
Result Run(int width, int height, int frames, int threads, int slices, rv40::InterSearchEffort effort,
           int quantiser = 20) {
    SourceFrames pictures("testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25", width,
                          height);
    std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(width, height, threads);
    std::vector<std::uint8_t> planes[3];
    Result result;
    double error = 0;
    double bits = 0;
    int coded = 0;
    std::vector<double> intra_ms;
    std::vector<double> inter_ms;
    std::vector<double> inter_cpu_ms;
    for (int n = 0; n < frames + 3 && pictures.Next(planes); ++n) {
        rv40::EncodedFrame frame;
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpu_start = std::clock();
        if (n < 3) {
            rv40::IntraFrameSettings settings;
            settings.quantiser = quantiser;
            settings.slices = slices;
            encoder->EncodeIntraFrame(View(planes, width), settings, &frame);
            if (n > 0) intra_ms.push_back(MillisecondsSince(start));
            continue;
        }
        rv40::InterFrameSettings settings;
        settings.quantiser = quantiser;
        settings.slices = slices;
        settings.search_range = 16;
        settings.effort = effort;
        settings.time_stamp = n * 40;
        encoder->EncodeInterFrame(View(planes, width), settings, &frame);
        inter_ms.push_back(MillisecondsSince(start));
        inter_cpu_ms.push_back(1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
        error += LumaSquaredError(planes[0], *encoder, width, height);
        bits += 8.0 * static_cast<double>(frame.bytes.size());
        ++coded;
    }
    if (coded == 0) return result;
    const double mse = error / (static_cast<double>(width) * height * coded);
    result.psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
    result.kilobits_per_p = bits / 1000.0 / coded;
    result.intra_ms = Median(intra_ms);
    result.inter_ms = Median(inter_ms);
    result.inter_cpu_ms = Median(inter_cpu_ms);
    return result;
}

}  // namespace

void Print(int width, int height, const char* effort, int threads, int slices, const Result& r) {
    std::printf("%4dx%-4d %-6s %3d/%-3d | %9.1f %9.1f %9.1f | %9.2f %8.2f\n", width, height, effort, threads, slices,
                r.intra_ms, r.inter_ms, r.inter_cpu_ms, r.kilobits_per_p, r.psnr);
}

// With arguments (width height effort threads slices frames [quantiser])
// one run alone, for a profiler or to compare at equal bits.
int main(int argc, char** argv) {
    const char* const effort_names[] = {"few", "likely", "all"};
    if (argc == 7 || argc == 8) {
        const int effort = std::atoi(argv[3]);
        const Result r =
            Run(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[6]), std::atoi(argv[4]), std::atoi(argv[5]),
                static_cast<rv40::InterSearchEffort>(effort), argc == 8 ? std::atoi(argv[7]) : 20);
        Print(std::atoi(argv[1]), std::atoi(argv[2]), effort_names[effort], std::atoi(argv[4]), std::atoi(argv[5]), r);
        return 0;
    }
    struct Size {
        int width;
        int height;
        int frames;
    };
    const Size sizes[] = {{176, 144, 24}, {640, 480, 10}, {1280, 720, 6}};
    const int most = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    std::printf("RealVideo 4 on the moving test card, q20, vectors within 16 samples; wall time\n");
    std::printf("%-9s %-6s %7s | %9s %9s %9s | %9s %8s\n", "size", "effort", "thr/sli", "intra ms", "P ms", "P cpu ms",
                "kbit/P", "P dB");
    struct Effort {
        const char* name;
        rv40::InterSearchEffort effort;
    };
    const Effort efforts[] = {{"all", rv40::InterSearchEffort::kAll},
                              {"likely", rv40::InterSearchEffort::kLikely},
                              {"few", rv40::InterSearchEffort::kFew}};
    for (const Size& size : sizes) {
        for (const Effort& effort : efforts) {
            // One thread in one slice; two threads in two slices and in
            // eight, which share the work more evenly; every processor.
            const int runs[][2] = {{1, 1}, {2, 2}, {2, 8}, {most, most}};
            for (const auto& run : runs) {
                const int threads = run[0];
                const int slices = run[1];
                if (threads == most && most == 2) continue;
                const Result r = Run(size.width, size.height, size.frames, threads, slices, effort.effort);
                Print(size.width, size.height, effort.name, threads, slices, r);
            }
        }
    }
    return 0;
}
