/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "transcode_bench.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ffmpeg_encoding.h"
#include "timed_run.h"

namespace {

const std::string kRecorder = VANTROPEU_RECORDER_PATH;

// The ratio is the recorder's time over ffmpeg's, so at most 1.0 means the recorder is no slower.
constexpr double kWallRatioTarget = 1.0;
// Peak memory is held to ffmpeg's at the largest size, where the frames
// dominate it; below, both are mostly their programs' fixed memory.
constexpr double kMemoryRatioTarget = 1.0;
// Has to equal the height of an entry in kCases, or no row is held to the memory target.
constexpr int kMemoryTargetHeight = 1080;

struct TranscodeCase {
    int width;
    int height;
    int fps;
};

constexpr TranscodeCase kCases[] = {{320, 240, 25}, {640, 480, 25}, {1280, 720, 30}, {1920, 1080, 30}};

// One spelling, such as 1280x720, serves the test source, the recorder's --size, the file names
// and the table.
std::string SizeText(const TranscodeCase& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A moving test picture with a 1 kHz stereo tone, in a file that any
// player reads: MPEG-4 video at a fine quantiser and PCM in Matroska.
TimedRun GenerateInput(const TranscodeCase& size, double seconds, const std::string& path) {
    // The same text bounds picture and tone, so both streams end together; 2.5 becomes 2.500000.
    const std::string duration = std::to_string(seconds);
    std::vector<std::string> command = FfmpegCommand();
    // The sine source gives one channel, and -ac 2 makes it stereo.
    Append(command, {"-f", "lavfi", "-i",
                     "testsrc=size=" + SizeText(size) + ":rate=" + std::to_string(size.fps) + ":duration=" + duration,
                     "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=" + duration, "-ac", "2",
                     "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", path});
    return RunTimed(command);
}

// The vectors run in parallel: entry i of each comes from the same pair, because RunPair appends
// to all of them or to none.
struct PairFigures {
    std::vector<double> recorder_wall, recorder_cpu, ffmpeg_wall, ffmpeg_cpu, wall_ratio, cpu_ratio;
    std::vector<double> recorder_memory, ffmpeg_memory, memory_ratio;
};

// One pair: the recorder, then ffmpeg, on the same input.
bool RunPair(const TranscodeCase& size, const BenchSettings& settings, const std::string& input, PairFigures& figures,
             TargetTally& tally) {
    const std::string stem = settings.folder + "/transcode-" + SizeText(size);
    // The output name depends on the size only, so each further run writes to the same path, which
    // -y lets the recorder overwrite.
    const TimedRun recorder = RunTimed({kRecorder, "--input", input, "--size", SizeText(size), "--fps",
                                        std::to_string(size.fps), "-y", "-o", stem + "-recorder.rm"});
    std::vector<std::string> command = FfmpegCommand();
    Append(command, {"-i", input});
    Append(command, SdkEncodingArguments(settings.audience, size.width, size.height, size.fps));
    command.push_back(stem + "-ffmpeg.rm");
    const TimedRun ffmpeg = RunTimed(command);
    // Both programs have run by now. If both failed, only the recorder's failure is tallied, and
    // the pair leaves no figures.
    for (const TimedRun* run : {&recorder, &ffmpeg}) {
        if (!run->ok) {
            tally.Failure(run->failure);
            return false;
        }
    }
    figures.recorder_wall.push_back(recorder.wall_seconds);
    figures.recorder_cpu.push_back(recorder.cpu_seconds);
    figures.ffmpeg_wall.push_back(ffmpeg.wall_seconds);
    figures.ffmpeg_cpu.push_back(ffmpeg.cpu_seconds);
    // Taken within the pair, whose two runs are close in time, so that a slow spell of the machine
    // tends to weigh on both sides. 4 s against 5 s gives 0.8.
    figures.wall_ratio.push_back(recorder.wall_seconds / ffmpeg.wall_seconds);
    figures.cpu_ratio.push_back(recorder.cpu_seconds / ffmpeg.cpu_seconds);
    figures.recorder_memory.push_back(recorder.peak_resident_mib);
    figures.ffmpeg_memory.push_back(ffmpeg.peak_resident_mib);
    figures.memory_ratio.push_back(recorder.peak_resident_mib / ffmpeg.peak_resident_mib);
    return true;
}

void MeasureSize(const TranscodeCase& size, const BenchSettings& settings, TargetTally& tally) {
    const std::string input = settings.folder + "/input-" + SizeText(size) + ".mkv";
    const TimedRun generated = GenerateInput(size, settings.seconds, input);
    if (!generated.ok) {
        tally.Failure("the input cannot be generated: " + generated.failure);
        return;
    }
    PairFigures figures;
    for (int run = 0; run < settings.runs; ++run) {
        // A failed pair ends the runs for this size but keeps the earlier ones: if the third of
        // five fails, the medians are of two pairs.
        if (!RunPair(size, settings, input, figures, tally)) break;
    }
    // Removed only after the loop, since every pair reads the same input.
    std::filesystem::remove(input);
    // With no finished pair there is nothing to take a median of, so the size gets no row.
    if (figures.wall_ratio.empty()) return;
    char label[32];
    std::snprintf(label, sizeof label, "%s @%d", SizeText(size).c_str(), size.fps);
    // The median of the pairs' ratios, which can differ from the ratio of the printed medians:
    // recorder times 2, 3, 10 against 1, 4, 5 have ratios 2, 0.75, 2 and so the median 2, while
    // the medians 3 and 4 would give 0.75.
    const double ratio = Median(figures.wall_ratio);
    std::printf("  %-13s %8.2f s %8.2f s   %8.2f s %8.2f s   %6.2f %6.2f   <= %.1f %-7s", label,
                Median(figures.recorder_wall), Median(figures.recorder_cpu), Median(figures.ffmpeg_wall),
                Median(figures.ffmpeg_cpu), ratio, Median(figures.cpu_ratio), kWallRatioTarget,
                tally.Judge(ratio <= kWallRatioTarget));
    const double memory_ratio = Median(figures.memory_ratio);
    std::printf("   %6.0f MiB %6.0f MiB %6.2f", Median(figures.recorder_memory), Median(figures.ffmpeg_memory),
                memory_ratio);
    // Smaller sizes still show their memory ratio, but it is not judged.
    if (size.height == kMemoryTargetHeight) {
        std::printf("   <= %.1f %s", kMemoryRatioTarget, tally.Judge(memory_ratio <= kMemoryRatioTarget));
    }
    std::printf("\n");
    // Shows each row as soon as its size is measured, also when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

}  // namespace

void RunTranscodeBenchmark(const BenchSettings& settings, TargetTally& tally) {
    std::printf("transcode: %g s files with stereo audio (testsrc, MPEG-4 + PCM), vantropeu-record against\n"
                "the ffmpeg command line at the same settings, median of %d pair%s\n",
                settings.seconds, settings.runs, settings.runs == 1 ? "" : "s");
    // The column widths of both heading lines match the rows of MeasureSize: a time printed as
    // %8.2f and " s" fills 10 characters, as does %6.0f with " MiB". A change to one format needs
    // the same change in the others.
    std::printf("  %-13s %10s %10s   %10s %10s   %6s %6s   %-14s   %10s %10s %6s   %s\n", "input", "recorder", "cpu",
                "ffmpeg", "cpu", "wall", "cpu", "target", "recorder", "ffmpeg", "memory", "target");
    std::printf("  %-13s %10s %10s   %10s %10s   %6s %6s   %-14s   %10s %10s %6s   %s\n", "", "wall", "", "wall", "",
                "ratio", "ratio", "(wall ratio)", "peak RSS", "peak RSS", "ratio", "(memory ratio)");
    std::fflush(stdout);
    for (const TranscodeCase& size : kCases) MeasureSize(size, settings, tally);
}
