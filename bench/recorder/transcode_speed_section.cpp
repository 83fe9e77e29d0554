/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "transcode_speed_section.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ffmpeg_encoding.h"
#include "quality_contents.h"
#include "quality_encoders.h"
#include "timed_run.h"

namespace {

// The audience that codes 1280x720 at 30 fps.
constexpr const char* kAudience = "broadband-1000k";
constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFps = 30;

// Both targets bound our figure divided by ffmpeg's, so lower is better and a ratio equal to the
// target passes.
constexpr double kTimeRatioTarget = 1.5;
constexpr double kMemoryRatioTarget = 1.2;

// Both programs on the same two cores.
std::vector<std::string> OnCores(const std::string& cores, const std::vector<std::string>& command) {
    // taskset sets the cores and then becomes the command in the same process, so the time and
    // peak memory measured are the command's own. RunTimed's failure texts begin with taskset, as
    // that is argv[0]; the program's error output follows.
    std::vector<std::string> pinned = {"taskset", "-c", cores};
    Append(pinned, command);
    return pinned;
}

}  // namespace

void RunTranscodeSpeedBenchmark(const QualitySettings& settings, TargetTally& tally) {
    std::printf("speed: %g s of the test card under grain at %dx%d and %g fps (%s), transcoded on cores %s\n"
                "by our recorder with rv40 and by ffmpeg's rv20 at the quality table's settings,\n"
                "median of %d pair%s\n",
                settings.seconds, kWidth, kHeight, kFps, kAudience, settings.speed_cores.c_str(), settings.runs,
                settings.runs == 1 ? "" : "s");
    const AudienceInfo* audience = settings.audiences.Find(kAudience);
    // Checked before the source is generated, so that an SDK without this audience costs no
    // encoding work.
    if (audience == nullptr) {
        tally.Failure(std::string("the producer SDK has no audience ") + kAudience);
        return;
    }
    const std::string source = settings.folder + "/speed-source.mkv";
    // An empty text means success. The source is made once and shared by all pairs.
    const std::string failure =
        GenerateSource(QualityContents().front(), kWidth, kHeight, kFps, settings.seconds, source);
    if (!failure.empty()) {
        tally.Failure(failure);
        return;
    }
    const std::string ours_output = settings.folder + "/speed-rv40.rm";
    const std::string ffmpeg_output = settings.folder + "/speed-ffmpeg.rm";
    std::vector<double> ours_wall, ffmpeg_wall, ours_memory, ffmpeg_memory, time_ratio, memory_ratio;
    for (int run = 0; run < settings.runs; ++run) {
        // Our recorder has to go first in each pair, because ffmpeg's target is read from the file
        // it writes.
        const TimedRun ours = RunTimed(
            OnCores(settings.speed_cores, RecorderCommand(settings.rv40_recorder, kAudience, source, ours_output)));
        if (!ours.ok) {
            tally.Failure(ours.failure);
            break;
        }
        // ffmpeg at the bits a second and key-frame distance ours gave.
        const CodedVideo coded = ReadCodedVideo(ours_output);
        FfmpegTarget target;
        // Bits of the whole stream over its length in seconds, frames / kFps: 250000 bytes in 60
        // frames at 30 fps are 2 s, so 1000000 bits a second. The product is formed in floating
        // point and cut to a whole number at the end. The frame count must not be zero.
        target.video_bps = static_cast<long long>(static_cast<double>(coded.bytes) * 8 * kFps / coded.frames);
        target.fps = kFps;
        target.key_distance = coded.longest_key_distance;
        const TimedRun ffmpeg =
            RunTimed(OnCores(settings.speed_cores, FfmpegRv20Command(source, target, ffmpeg_output)));
        if (!ffmpeg.ok) {
            tally.Failure(ffmpeg.failure);
            break;
        }
        // Figures are kept only once both programs have succeeded, so the vectors stay equally
        // long and each ratio belongs to one pair.
        ours_wall.push_back(ours.wall_seconds);
        ffmpeg_wall.push_back(ffmpeg.wall_seconds);
        ours_memory.push_back(ours.peak_resident_mib);
        ffmpeg_memory.push_back(ffmpeg.peak_resident_mib);
        time_ratio.push_back(ours.wall_seconds / ffmpeg.wall_seconds);
        memory_ratio.push_back(ours.peak_resident_mib / ffmpeg.peak_resident_mib);
    }
    // Reached after a failed run too, when an output may not exist; remove then just returns
    // false.
    for (const std::string& path : {source, ours_output, ffmpeg_output}) std::filesystem::remove(path);
    // No pair was finished, so there are no medians to report; a failed run has been tallied in
    // the loop.
    if (time_ratio.empty()) return;
    tally.Info("ours rv40, wall time", Median(ours_wall), "s");
    tally.Info("ffmpeg rv20, wall time", Median(ffmpeg_wall), "s");
    // One buffer serves both judged rows: it reads "<= 1.5" for the time and is rewritten to "<=
    // 1.2" before the memory row.
    char target[32];
    std::snprintf(target, sizeof target, "<= %.1f", kTimeRatioTarget);
    // Judges the median of the pairs' ratios, not the quotient of the two wall times listed above
    // it, so the two may differ slightly.
    tally.Row("time, ours rv40 / ffmpeg rv20", Median(time_ratio), "x", target, Median(time_ratio) <= kTimeRatioTarget);
    tally.Info("ours rv40, peak resident memory", Median(ours_memory), "MiB");
    tally.Info("ffmpeg rv20, peak resident memory", Median(ffmpeg_memory), "MiB");
    std::snprintf(target, sizeof target, "<= %.1f", kMemoryRatioTarget);
    tally.Row("peak memory, ours rv40 / ffmpeg rv20", Median(memory_ratio), "x", target,
              Median(memory_ratio) <= kMemoryRatioTarget);
}
