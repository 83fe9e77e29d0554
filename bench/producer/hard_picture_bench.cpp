/*
 * Two clips of pictures that are hard to code, pushed with a stereo tone
 * through our SDK's pins at the default audience, as the library paces
 * them (640x480 at 30 fps, the audience's frame-rate cap):
 *  - 7 s of a cellular automaton (FFmpeg's cellauto source, rule 30, in
 *    cells of 2 x 2 pixels), every frame a new row of noise-like detail;
 *  - 30 s with a scene cut every 1.5 s between a cellular automaton, the
 *    game of life, a zooming fractal and a still of the automaton.
 * Targets: at least 95 % of the frames in the file, no gap over 0.25 s
 * between two pictures, the file's rate within 15 % of the audience's.
 */
#include "hard_picture_bench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audience_catalog.h"
#include "media_probe.h"
#include "sdk_driver.h"
#include "test_media.h"
#include "test_sources.h"

namespace hard_picture_bench {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 30;
constexpr int kSampleRate = 44100;
constexpr int kAudioBlockSamples = 1024;
constexpr double kSceneSeconds = 1.5;

constexpr double kMinFramesInFile = 0.95;
constexpr std::int64_t kMaxGapMs = 250;
constexpr double kMaxRateExcess = 0.15;

// The sources a clip cuts between, at half the picture's size (cells of
// 2 x 2 pixels once scaled).
std::vector<std::string> Sources(bool scene_cuts) {
    const std::string size = "size=" + std::to_string(kWidth / 2) + "x" + std::to_string(kHeight / 2);
    const std::string rate = ":rate=" + std::to_string(kFps);
    const std::string automaton = "cellauto=rule=30:" + size + rate + ":seed=7";
    if (!scene_cuts) {
        return {automaton};
    }
    return {automaton,
            "life=size=" + std::to_string(kWidth / 4) + "x" + std::to_string(kHeight / 4) + rate +
                ":ratio=0.35:seed=11:mold=25",
            test_sources::MandelbrotSource(kWidth, kHeight, kFps),
            "cellauto=rule=110:" + size + rate + ":seed=3:scroll=0"};
}

struct Clip {
    const char* name;
    int seconds;
    bool scene_cuts;
};

struct Figures {
    int pushed = 0;
    int in_file = 0;
    std::int64_t longest_gap_ms = 0;
    double file_bps = 0.0;
    std::int32_t skipped = -1;  // as the job reports it; -1 when it does not
};

std::int64_t FileBytes(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<std::int64_t>(facts.st_size) : 0;
}

bool Encode(sdk_driver::SdkLibrary& sdk, const Clip& clip, const std::string& path, Figures& figures) {
    sdk_driver::JobOptions options;
    options.filename = path;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = kFps;
    sdk_driver::DirectJob job(sdk, options);
    if (job.setup_status() < 0 || job.Start() < 0) {
        std::fprintf(stderr, "%s: the job did not start\n", clip.name);
        return false;
    }
    std::vector<std::unique_ptr<test_sources::FilterFrames>> sources;
    for (const std::string& source : Sources(clip.scene_cuts)) {
        sources.push_back(std::make_unique<test_sources::FilterFrames>(source, kWidth, kHeight));
        if (!sources.back()->opened()) {
            std::fprintf(stderr, "%s\n", sources.back()->error().c_str());
            return false;
        }
    }
    const int frames = clip.seconds * kFps;
    const auto scene_frames = static_cast<int>(kSceneSeconds * kFps);
    std::vector<std::uint8_t> frame;
    std::int64_t audio_samples = 0;
    for (int i = 0; i < frames; ++i) {
        test_sources::FilterFrames& source = *sources[static_cast<std::size_t>(i / scene_frames) % sources.size()];
        if (!source.Next(frame)) {
            std::fprintf(stderr, "%s\n", source.error().c_str());
            return false;
        }
        if (job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * 1000 / kFps,
                     (i + 1) * 1000 / kFps) < 0) {
            std::fprintf(stderr, "%s: frame %d refused\n", clip.name, i);
            return false;
        }
        const std::int64_t due = static_cast<std::int64_t>(i + 1) * kSampleRate / kFps;
        while (audio_samples < due) {
            const int count = static_cast<int>(std::min<std::int64_t>(kAudioBlockSamples, due - audio_samples));
            if (job.SendAudio(count) < 0) {
                std::fprintf(stderr, "%s: audio refused\n", clip.name);
                return false;
            }
            audio_samples += count;
        }
    }
    const std::int64_t video_end = static_cast<std::int64_t>(frames) * 1000 / kFps;
    const std::int64_t audio_end = audio_samples * 1000 / kSampleRate;
    job.Send(job.audio_pin(), nullptr, 0, audio_end, audio_end + 50, producer::kSampleEndOfStream);
    if (job.Send(job.video_pin(), nullptr, 0, video_end, video_end + 50, producer::kSampleEndOfStream) < 0) {
        std::fprintf(stderr, "%s: the end of the streams failed\n", clip.name);
        return false;
    }
    std::int32_t skipped = -1;
    if (job.job()->GetFlag(producer::property::kFramesSkippedForRate, &skipped) >= 0) {
        figures.skipped = skipped;
    }
    job.Release();

    const media_probe::FileFacts facts = media_probe::Probe(path);
    if (!facts.opened) {
        std::fprintf(stderr, "%s: %s\n", clip.name, facts.error.c_str());
        return false;
    }
    figures.pushed = frames;
    figures.in_file = static_cast<int>(facts.video.packet_ms.size());
    // Gaps from the start, between pictures, and to the end of the clip.
    std::int64_t previous = 0;
    for (const std::int64_t time : facts.video.packet_ms) {
        figures.longest_gap_ms = std::max(figures.longest_gap_ms, time - previous);
        previous = time;
    }
    figures.longest_gap_ms =
        std::max(figures.longest_gap_ms, static_cast<std::int64_t>(frames) * 1000 / kFps - previous);
    const double seconds = static_cast<double>(std::max(facts.video.end_ms, facts.audio.end_ms)) / 1000.0;
    figures.file_bps = seconds > 0 ? static_cast<double>(FileBytes(path)) * 8.0 / seconds : 0.0;
    return true;
}

}  // namespace

bool Run(sdk_driver::SdkLibrary& sdk, const audience_catalog::AudienceDefinition& audience) {
    const std::string folder = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                               "/vantropeu_hard_bench_" + std::to_string(getpid());
    const Clip clips[] = {{"cellular automaton", 7, false}, {"scene cuts", 30, true}};
    bool met = true;
    std::printf("hard pictures, %dx%d at %d fps with stereo audio, audience %s (%d bit/s)\n", kWidth, kHeight, kFps,
                audience.name.c_str(), audience.total_bps);
    for (const Clip& clip : clips) {
        const std::string path = folder + ".rm";
        Figures figures;
        if (!Encode(sdk, clip, path, figures)) {
            std::remove(path.c_str());
            return false;
        }
        std::remove(path.c_str());
        const double in_file = static_cast<double>(figures.in_file) / figures.pushed;
        const double rate = figures.file_bps / audience.total_bps;
        std::printf("  %s, %d s:\n", clip.name, clip.seconds);
        std::printf("    frames in the file : %d of %d (%.1f %%)  (target >= %.0f %%)\n", figures.in_file,
                    figures.pushed, 100.0 * in_file, 100.0 * kMinFramesInFile);
        std::printf("    longest gap        : %lld ms  (target <= %lld ms)\n",
                    static_cast<long long>(figures.longest_gap_ms), static_cast<long long>(kMaxGapMs));
        std::printf("    file rate          : %.0f bit/s, %.2f of the audience's  (target <= %.2f)\n", figures.file_bps,
                    rate, 1.0 + kMaxRateExcess);
        std::printf("    skipped for rate   : %d (as the job reports)\n", figures.skipped);
        met = met && in_file >= kMinFramesInFile && figures.longest_gap_ms <= kMaxGapMs && rate <= 1.0 + kMaxRateExcess;
    }
    return met;
}

}  // namespace hard_picture_bench
