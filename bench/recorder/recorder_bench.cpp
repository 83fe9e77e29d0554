// The recorder's two benchmarks, each printing its figures beside their
// targets in one run:
//   live: 1280×720 at 30 fps with audio, pushed at the real rate for 60 s;
//         no frame dropped, no push blocked longer than one frame interval,
//         the file's duration within 0.1 s of 60 s, the streams' ends within
//         50 ms.
//   fast: a 10 s 640×480 file transcoded by vantropeu-record and by the
//         ffmpeg command line at the same settings; both times and the ratio.
// Usage: recorder_bench [live] [fast]   (both when none is named)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audience_list.h"
#include "child_process.h"
#include "media_probe.h"
#include "recording_session.h"
#include "stream_decoder.h"
#include "test_pattern_source.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRecorder = VANTROPEU_RECORDER_PATH;

bool g_all_met = true;

void Row(const char* figure, double value, const char* unit, const char* target, bool met) {
    std::printf("  %-40s %12.3f %-3s  target %-14s %s\n", figure, value, unit, target, met ? "met" : "NOT MET");
    g_all_met = g_all_met && met;
}

void LiveBenchmark(const std::string& folder) {
    constexpr double kSeconds = 60, kFps = 30;
    std::printf("live: 1280x720 at 30 fps with audio, pushed at the real rate for 60 s\n");
    RecorderOptions options;
    options.width = 1280;
    options.height = 720;
    options.fps = kFps;
    options.duration_seconds = kSeconds;
    options.output_path = folder + "/live.rm";
    MediaInput input = OpenTestPattern(options);
    RecordingControls controls;
    const auto start = Clock::now();
    const RecordingResult result = RecordInput(options, input, controls);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.failure.empty()) {
        std::printf("  the recording failed: %s\n", result.failure.c_str());
        g_all_met = false;
        return;
    }
    const MediaFacts facts = ProbeMedia(options.output_path);
    const StreamFacts* video = facts.Stream("video");
    const StreamFacts* audio = facts.Stream("audio");
    if (!facts.opened || video == nullptr || audio == nullptr) {
        std::printf("  the file cannot be read back: %s\n", facts.error.c_str());
        g_all_met = false;
        return;
    }
    const double frame_ms = 1000 / kFps;
    const long long expected_frames = std::llround(kSeconds * kFps);
    Row("frames pushed", static_cast<double>(result.video.pushed), "", "1800", result.video.pushed == expected_frames);
    Row("frames in the file (decoded)", static_cast<double>(video->decoded_frames), "", "1800",
        video->decoded_frames == expected_frames);
    Row("frames repeated to keep up with the clock", static_cast<double>(result.video.repeated), "", "0",
        result.video.repeated == 0);
    Row("pushes refused", static_cast<double>(result.video.refused + result.audio.refused), "", "0",
        result.video.refused + result.audio.refused == 0);
    Row("longest video push", result.video.longest_push_ms, "ms", "<= 33.333 ms", result.video.longest_push_ms <= frame_ms);
    Row("longest audio push", result.audio.longest_push_ms, "ms", "<= 33.333 ms", result.audio.longest_push_ms <= frame_ms);
    Row("latest frame start after its due time", result.video.latest_push_ms, "ms", "(reported)", true);
    const double duration = std::max(video->end_seconds, audio->end_seconds);
    Row("file duration", duration, "s", "60 +- 0.1 s", std::fabs(duration - kSeconds) <= 0.1);
    const double ends_ms = std::fabs(video->end_seconds - audio->end_seconds) * 1000;
    Row("video end vs audio end", ends_ms, "ms", "<= 50 ms", ends_ms <= 50);
    Row("wall time", wall, "s", "(reported)", true);
}

double TimedRun(const std::vector<std::string>& argv, bool* ok) {
    const auto start = Clock::now();
    std::string errors;
    const int status = RunToEnd(argv, std::chrono::minutes(10), &errors);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::printf("  %s failed (exit %d): %s\n", argv[0].c_str(), status, errors.c_str());
        *ok = false;
    }
    return seconds;
}

void FastBenchmark(const std::string& folder) {
    std::printf("fast: a 10 s 640x480 25 fps file with stereo audio, transcoded as fast as it goes\n");
    const std::string input = folder + "/fast-input.mkv";
    bool ok = true;
    TimedRun({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc=size=640x480:rate=25:duration=10", "-f", "lavfi", "-i",
              "sine=frequency=1000:sample_rate=44100:duration=10", "-ac", "2", "-c:v", "mpeg4", "-q:v", "2",
              "-c:a", "pcm_s16le", input},
             &ok);
    if (!ok) {
        g_all_met = false;
        return;
    }
    // The same encoders and rates as the SDK's default audience.
    const AudienceList audiences = LoadInstalledAudiences();
    const AudienceInfo* audience = audiences.Chosen("");
    if (audience == nullptr) {
        std::printf("  the audience definitions cannot be read: %s\n", audiences.error.c_str());
        g_all_met = false;
        return;
    }
    const double recorder_seconds = TimedRun(
        {kRecorder, "--input", input, "--size", "640x480", "--fps", "25", "--output", folder + "/fast-recorder.rm"},
        &ok);
    const double ffmpeg_seconds = TimedRun(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", input, "-s", "640x480", "-r", "25", "-c:v", "rv20",
         "-b:v", std::to_string(audience->video_bps), "-g", "250", "-c:a", "ac3", "-b:a",
         std::to_string(audience->audio_bps), "-ar", "44100", "-ac", "2", folder + "/fast-ffmpeg.rm"},
        &ok);
    if (!ok) {
        g_all_met = false;
        return;
    }
    std::printf("  audience %s: video %d bit/s, audio %d bit/s\n", audience->name.c_str(), audience->video_bps,
                audience->audio_bps);
    std::printf("  %-40s %12.3f s\n", "vantropeu-record", recorder_seconds);
    std::printf("  %-40s %12.3f s\n", "ffmpeg command line", ffmpeg_seconds);
    std::printf("  %-40s %12.3f x\n", "ratio recorder / ffmpeg", recorder_seconds / ffmpeg_seconds);
}

}  // namespace

int main(int argc, char** argv) {
    bool live = argc == 1, fast = argc == 1;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "live") live = true;
        else if (name == "fast") fast = true;
        else {
            std::fprintf(stderr, "usage: recorder_bench [live] [fast]\n");
            return 2;
        }
    }
    SetFfmpegMessages(false);
    const std::string folder = MakeScratchFolder("recorder-bench");
    if (folder.empty()) {
        std::fprintf(stderr, "recorder_bench: cannot make a scratch folder\n");
        return 1;
    }
    if (live) LiveBenchmark(folder);
    if (fast) FastBenchmark(folder);
    for (const char* name : {"live.rm", "fast-input.mkv", "fast-recorder.rm", "fast-ffmpeg.rm"}) {
        unlink((folder + "/" + name).c_str());
    }
    rmdir(folder.c_str());
    std::printf("%s\n", g_all_met ? "all targets met" : "some targets NOT met");
    return g_all_met ? 0 : 1;
}
