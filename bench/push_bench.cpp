/* SPDX-License-Identifier: LGPL-2.1-or-later */
// PushVideoRGBData of a 1280x720 32-bit frame into a queue with room, during
// an encode whose writer gives each sent frame's storage back, beside its
// floor: the plain heap allocation and copy of the same bytes. Prints both
// and their ratio (target: at most 1.1).
//   build/bin/push_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "feed/packet_queue.h"
#include "feed/stream_feed.h"
#include "support/internals.h"
#include "vantropeu.h"

namespace {

constexpr unsigned int kWidth = 1280;
constexpr unsigned int kHeight = 720;
constexpr unsigned int kStride = kWidth * 4;
constexpr size_t kFrameBytes = size_t{kHeight} * kStride;

void BM_PushVideoFrame(benchmark::State& state) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    in.TakePushesAsEncoding();
    feed::StreamFeed video = in.VideoFeed();
    std::vector<unsigned char> frame(kFrameBytes, 0x5A);
    for (auto _ : state) {
        if (encoder.PushVideoRGBData(kWidth, kHeight, kStride, frame.data()) != 1) {
            state.SkipWithError("the push was refused");
            break;
        }
        state.PauseTiming();
        video.GiveBack(video.TakeFront());  // the writer's part, not the push's
        state.ResumeTiming();
    }
    video.Close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void BM_HeapCopy(benchmark::State& state) {
    std::vector<unsigned char> frame(kFrameBytes, 0x5A);
    for (auto _ : state) {
        auto* copy = new unsigned char[kFrameBytes];
        std::memcpy(copy, frame.data(), kFrameBytes);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        delete[] copy;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

BENCHMARK(BM_PushVideoFrame)->MinTime(1.0);
BENCHMARK(BM_HeapCopy)->MinTime(1.0);

// Keeps each benchmark's time per iteration for the comparison line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto found = seconds_.find(name);
        return found == seconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double push = reporter.Time("BM_PushVideoFrame/min_time:1.000");
    const double copy = reporter.Time("BM_HeapCopy/min_time:1.000");
    if (push > 0 && copy > 0) {
        std::printf("\n1280x720 frame: push %.1f us, heap allocation + copy %.1f us, ratio %.3f (target <= 1.1)\n",
                    push / 1000.0, copy / 1000.0, push / copy);
    }
    benchmark::Shutdown();
    return 0;
}
