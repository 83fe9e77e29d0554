/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The recorder's benchmark: each figure beside its target in one run, with
// the machine's core count and load, since both sides' times depend on them.
//   transcode: files at 320x240, 640x480, 1280x720 and 1920x1080 with audio,
//              vantropeu-record against the ffmpeg command line: wall and CPU
//              time, and peak resident memory;
//   live:      1280x720 at 30 fps, the library and our SDK against ffmpeg -re,
//              with Encode's start-up and the end after the last flush;
//   push:      push_bench's ratio, the cost of PushVideoRGBData.
// The inputs are generated into a scratch folder and removed at the end.
// Usage: recorder_bench [--quick] [--runs=N] [--seconds=S] [transcode] [live] [push]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

#include "bench_arguments.h"
#include "bench_sections.h"
#include "bench_settings.h"
#include "bench_table.h"
#include "child_process.h"
#include "ffmpeg_encoding.h"
#include "live_bench.h"
#include "timed_run.h"
#include "transcode_bench.h"

namespace {

const std::string kPushBench = VANTROPEU_PUSH_BENCH_PATH;

constexpr double kPushRatioTarget = 1.1;
constexpr int kQuickRuns = 1;
constexpr double kQuickSeconds = 10;

const char kUsage[] = "usage: recorder_bench [--quick] [--runs=N] [--seconds=S] [transcode] [live] [push]\n"
                      "  --quick      one run of each figure on 10 s inputs\n"
                      "  --runs=N     pairs per figure, the median printed (default 3)\n"
                      "  --seconds=S  length of the inputs and of the live recording (default 60)\n"
                      "  sections     any of transcode, live, push (default all)\n";

// push_bench's own line ends "ratio R (target ...)"; its ratio's median
// over the runs is printed beside the target that this issue sets.
void RunPushBenchmark(const BenchSettings& settings, TargetTally& tally) {
    std::printf("push: push_bench, PushVideoRGBData of a 1280x720 frame against a heap allocation and copy,\n"
                "median of %d run%s\n",
                settings.runs, settings.runs == 1 ? "" : "s");
    std::vector<double> ratios;
    for (int run = 0; run < settings.runs; ++run) {
        const TimedRun push = RunTimed({kPushBench});
        const size_t at = push.output.rfind("ratio ");
        if (!push.ok || at == std::string::npos) {
            tally.Failure(push.ok ? "push_bench printed no ratio" : push.failure);
            return;
        }
        ratios.push_back(std::atof(push.output.c_str() + at + 6));
    }
    char target[16];
    std::snprintf(target, sizeof target, "<= %.1f", kPushRatioTarget);
    const double ratio = Median(ratios);
    tally.Row("ratio push / allocation + copy", ratio, "x", target, ratio <= kPushRatioTarget);
}

}  // namespace

int main(int argc, char** argv) {
    BenchSettings settings;
    BenchArguments arguments{settings.runs, settings.seconds, {}, {}};
    if (!ParseBenchArguments(argc, argv, {kQuickRuns, kQuickSeconds, 3600, {"transcode", "live", "push"}, {}},
                             arguments)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    settings.runs = arguments.runs;
    settings.seconds = arguments.seconds;
    // Reading the recordings back: only FFmpeg's errors reach the terminal.
    av_log_set_level(AV_LOG_ERROR);
    const AudienceList audiences = AskSdkAudiences();
    const AudienceInfo* audience = audiences.Chosen("");
    if (audience == nullptr) {
        std::fprintf(stderr, "recorder_bench: the producer SDK gives no default audience: %s\n",
                     audiences.error.c_str());
        return 1;
    }
    settings.audience = *audience;
    settings.folder = MakeScratchFolder("recorder-bench");
    if (settings.folder.empty()) {
        std::fprintf(stderr, "recorder_bench: cannot make a scratch folder\n");
        return 1;
    }
    std::printf("machine: %u cores, %d of them for this run; load average %s\n", std::thread::hardware_concurrency(),
                av_cpu_count(), LoadAverage().c_str());
    std::printf("default audience %s: rv20 %d bit/s, ac3 %d bit/s\n", audience->name.c_str(), audience->video_bps,
                audience->audio_bps);
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        std::string options;
        for (const std::string& argument : SdkEncodingArguments(*audience, width, height, 30))
            options += " " + argument;
        std::printf("ffmpeg's output options for %dx%d at 30 fps:%s\n", width, height, options.c_str());
    }
    std::printf("\n");
    std::fflush(stdout);

    return RunSections<BenchSettings>(settings, {{arguments.sections[0], RunTranscodeBenchmark},
                                                 {arguments.sections[1], RunLiveBenchmark},
                                                 {arguments.sections[2], RunPushBenchmark}});
}
