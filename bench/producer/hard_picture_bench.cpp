/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Clips of pictures that are hard to code, pushed with a stereo tone
 * through our SDK's pins at the default audience, at its own frame size
 * and rate cap (1280x960 at 30 fps for broadband-1500k), at the SDK's
 * default encoding complexity, as the library paces them:
 *  - 7 s of a cellular automaton (FFmpeg's cellauto source, rule 30, in
 *    cells of 2 x 2 pixels), every frame a new row of noise-like detail;
 *  - 7 s of the game of life in cells of 4 x 4 pixels, changing all over;
 *  - 30 s with a scene cut every 1.5 s between a cellular automaton, the
 *    game of life, a zooming fractal and a still of the automaton.
 * Each file is decoded again through libavcodec: the frames it decodes,
 * the messages at error level, and the frames decoded whole (a frame is
 * not where it, or a frame it is predicted from since the last key frame,
 * is stored in more parts than the decoder reads of one picture).
 * Targets: at least 95 % of the frames in the file, no gap over 0.25 s
 * between two pictures, the file's rate within 15 % of the audience's,
 * every frame in the file decoded whole.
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

constexpr int kFps = 30;
constexpr int kSampleRate = 44100;
constexpr int kAudioBlockSamples = 1024;
constexpr double kSceneSeconds = 1.5;

constexpr double kMinFramesInFile = 0.95;
constexpr std::int64_t kMaxGapMs = 250;
constexpr double kMaxRateExcess = 0.15;
// libavcodec's rv20 decoder follows a picture from the part it starts in
// into the next one, never further.
constexpr std::size_t kPartsDecoded = 2;

// The sources a clip cuts between, at half the picture's size (cells of
// 2 x 2 pixels once scaled).
enum class Content { kAutomaton, kLife, kSceneCuts };

std::vector<std::string> Sources(Content content, int width, int height) {
    const std::string size = "size=" + std::to_string(width / 2) + "x" + std::to_string(height / 2);
    const std::string rate = ":rate=" + std::to_string(kFps);
    const std::string automaton = "cellauto=rule=30:" + size + rate + ":seed=7";
    const std::string life = "life=size=" + std::to_string(width / 4) + "x" + std::to_string(height / 4) + rate +
                             ":ratio=0.35:seed=11:mold=25";
    switch (content) {
        case Content::kAutomaton:
            return {automaton};
        case Content::kLife:
            return {life};
        case Content::kSceneCuts:
            break;
    }
    return {automaton, life, test_sources::MandelbrotSource(width, height, kFps),
            "cellauto=rule=110:" + size + rate + ":seed=3:scroll=0"};
}

struct Clip {
    const char* name;
    int seconds;
    Content content;
};

struct Figures {
    int pushed = 0;
    int in_file = 0;
    std::int64_t longest_gap_ms = 0;
    double file_bps = 0.0;
    std::int32_t skipped = -1;  // as the job reports it; -1 when it does not
    int decoded = 0;
    int decoded_whole = 0;
    int decode_errors = 0;
};

// Frames decoded whole: none of them, nor a frame since the key frame that
// they are predicted from, is in more parts than the decoder reads.
int FramesDecodedWhole(const std::string& path) {
    int whole = 0;
    bool damaged = false;
    for (const media_probe::VideoFrame& frame : media_probe::VideoFrames(path)) {
        const media_probe::FrameParts parts = media_probe::SplitParts(frame.bytes);
        damaged = (damaged && !frame.key) || !parts.valid || parts.offsets.size() > kPartsDecoded;
        whole += damaged ? 0 : 1;
    }
    return whole;
}

std::int64_t FileBytes(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<std::int64_t>(facts.st_size) : 0;
}

bool Encode(sdk_driver::SdkLibrary& sdk, const Clip& clip, int width, int height, const std::string& path,
            Figures& figures) {
    sdk_driver::JobOptions options;
    options.filename = path;
    options.width = width;
    options.height = height;
    options.fps = kFps;
    options.complexity = producer::complexity::kMedium;  // the SDK's default
    sdk_driver::DirectJob job(sdk, options);
    if (job.setup_status() < 0 || job.Start() < 0) {
        std::fprintf(stderr, "%s: the job did not start\n", clip.name);
        return false;
    }
    std::vector<std::unique_ptr<test_sources::FilterFrames>> sources;
    for (const std::string& source : Sources(clip.content, width, height)) {
        sources.push_back(std::make_unique<test_sources::FilterFrames>(source, width, height));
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
    const media_probe::CountedPictures decoded = media_probe::DecodePicturesCountingErrors(path);
    figures.decoded = static_cast<int>(decoded.pictures.size());
    figures.decode_errors = decoded.error_messages;
    figures.decoded_whole = FramesDecodedWhole(path);
    return true;
}

}  // namespace

bool Run(sdk_driver::SdkLibrary& sdk, const audience_catalog::AudienceDefinition& audience) {
    const std::string folder = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                               "/vantropeu_hard_bench_" + std::to_string(getpid());
    const Clip clips[] = {{"cellular automaton", 7, Content::kAutomaton},
                          {"game of life", 7, Content::kLife},
                          {"scene cuts", 30, Content::kSceneCuts}};
    const int width = audience.max_width > 0 ? audience.max_width : 1280;
    const int height = audience.max_height > 0 ? audience.max_height : 960;
    bool met = true;
    std::printf("hard pictures, %dx%d at %d fps with stereo audio, audience %s (%d bit/s)\n", width, height, kFps,
                audience.name.c_str(), audience.total_bps);
    for (const Clip& clip : clips) {
        const std::string path = folder + ".rm";
        Figures figures;
        if (!Encode(sdk, clip, width, height, path, figures)) {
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
        std::printf("    decoded            : %d, %d error messages  (target: every frame in the file, none)\n",
                    figures.decoded, figures.decode_errors);
        std::printf("    decoded whole      : %d of %d  (target: every one)\n", figures.decoded_whole, figures.in_file);
        met = met && in_file >= kMinFramesInFile && figures.longest_gap_ms <= kMaxGapMs &&
              rate <= 1.0 + kMaxRateExcess && figures.decoded == figures.in_file && figures.decode_errors == 0 &&
              figures.decoded_whole == figures.in_file;
    }
    return met;
}

}  // namespace hard_picture_bench
