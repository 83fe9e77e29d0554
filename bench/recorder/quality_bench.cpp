/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The quality benchmark: our rv40 against our rv20, ffmpeg's rv20 and x264's
// baseline profile at equal bits, and its cost against ffmpeg's rv20, each
// figure beside its target in one run, with the machine's core count and
// load, since the times depend on them.
//   quality: four contents at four audiences, PSNR and SSIM of each coder;
//   speed:   a 1280x720 transcode on two cores, wall time and peak memory.
// The sources are generated into a scratch folder and removed at the end.
// Not a test: it takes minutes (--quick: 2 s clips, one run of the speed).
// Usage: quality_bench [--quick] [--runs=N] [--seconds=S] [quality] [speed]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_arguments.h"
#include "bench_sections.h"
#include "bench_table.h"
#include "child_process.h"
#include "quality_contents.h"
#include "quality_encoders.h"
#include "quality_section.h"
#include "quality_settings.h"
#include "transcode_speed_section.h"

namespace {

const std::string kRecorder = VANTROPEU_RECORDER_PATH;

constexpr int kQuickRuns = 1;
constexpr double kQuickSeconds = 2;

const char kUsage[] = "usage: quality_bench [--quick] [--runs=N] [--seconds=S] [--cores=LIST] [quality] [speed]\n"
                      "  --quick      2 s clips, one run of the speed figures\n"
                      "  --runs=N     pairs of the speed figures, the median printed (default 3)\n"
                      "  --seconds=S  length of every clip (default 10)\n"
                      "  --cores=LIST the two cores the speed figures run on, as taskset lists them (default 0,1)\n"
                      "  sections     any of quality, speed (default both)\n";

}  // namespace

int main(int argc, char** argv) {
    QualitySettings settings;
    BenchArguments arguments{settings.runs, settings.seconds, {}, {}};
    if (!ParseBenchArguments(argc, argv, {kQuickRuns, kQuickSeconds, 600, {"quality", "speed"}, settings.speed_cores},
                             arguments)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    settings.runs = arguments.runs;
    settings.seconds = arguments.seconds;
    settings.speed_cores = arguments.cores;
    // Each row as it is measured, even into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    av_log_set_level(AV_LOG_ERROR);
    if (DesktopFont().empty()) {
        std::fprintf(stderr, "quality_bench: no font for the desktop's text (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    settings.audiences = AskSdkAudiences();
    if (settings.audiences.audiences.empty()) {
        std::fprintf(stderr, "quality_bench: the producer SDK gives no audiences: %s\n",
                     settings.audiences.error.c_str());
        return 1;
    }
    settings.folder = MakeScratchFolder("quality-bench");
    if (settings.folder.empty()) {
        std::fprintf(stderr, "quality_bench: cannot make a scratch folder\n");
        return 1;
    }
    std::string error;
    settings.rv20_recorder = PrepareRecorderWithCodec(kRecorder, settings.folder, "rv20", &error);
    if (error.empty()) settings.rv40_recorder = PrepareRecorderWithCodec(kRecorder, settings.folder, "rv40", &error);
    if (!error.empty()) {
        std::fprintf(stderr, "quality_bench: %s\n", error.c_str());
        std::filesystem::remove_all(settings.folder);
        return 1;
    }
    std::printf("machine: %u cores; load average %s\n\n", std::thread::hardware_concurrency(), LoadAverage().c_str());
    std::fflush(stdout);

    return RunSections<QualitySettings>(
        settings, {{arguments.sections[0], RunQualityBenchmark}, {arguments.sections[1], RunTranscodeSpeedBenchmark}});
}
