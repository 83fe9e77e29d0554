/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Our producer SDK's benchmarks, each figure beside its reference in one
 * run. Usage: producer_bench [encode] [convert] [hard] [samples] (default
 * all).
 *
 * encode: encoding speed beside the ffmpeg command line: the same 10 s of
 * raw 640x480 RGB video at 25 fps (bottom-up rows, as a host hands them
 * over) with a stereo 44.1 kHz tone, encoded to rv20 and ac3 in a RealMedia
 * file at the default audience's bit rates, with the same macroblock
 * decision. Our SDK is driven directly through its pins as fast as they
 * accept; ffmpeg reads the same media from raw files and flips the rows
 * itself. Each side runs three times; the best time of each is compared.
 * Target: our time at most 1.15 times ffmpeg's.
 *
 * convert: the RGB to YUV conversion with the black-level prefilter at
 * 1280x720 and 1920x1080 beside the way the SDK converted before
 * (conversion_bench.h). Target: faster, and the same pictures within the
 * conversion's rounding.
 *
 * hard: pictures that are hard to code at the default audience
 * (hard_picture_bench.h).
 *
 * samples: the SDK's CPU time per frame for RGB32 and YUV 4:2:0 samples at
 * 640x480 and 1280x720 (sample_cost_bench.h).
 */
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audience_catalog.h"
#include "conversion_bench.h"
#include "hard_picture_bench.h"
#include "media_probe.h"
#include "sample_cost_bench.h"
#include "sdk_driver.h"
#include "test_media.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
constexpr int kSeconds = 10;
constexpr int kFrames = kFps * kSeconds;
constexpr int kSampleRate = 44100;
constexpr int kAudioBlockSamples = 1024;
constexpr int kDefaultAudience = 14;
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

struct Media {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::int16_t> pcm;
};

Media MakeMedia() {
    Media media;
    for (int i = 0; i < kFrames; ++i) {
        media.frames.push_back(test_media::PatternFrame(kWidth, kHeight, i));
    }
    media.pcm = test_media::Tone(kSampleRate * kSeconds, 1000.0, 0.25, 2, kSampleRate, 0);
    return media;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One encode through the pins; the seconds from start to finished file.
double EncodeWithOurSdk(sdk_driver::SdkLibrary& sdk, const Media& media, const std::string& path) {
    sdk_driver::JobOptions options;
    options.filename = path;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = kFps;
    options.audience = kDefaultAudience;
    sdk_driver::DirectJob job(sdk, options);
    if (job.setup_status() < 0) {
        std::fprintf(stderr, "set-up failed: %08x\n", static_cast<unsigned>(job.setup_status()));
        std::exit(1);
    }
    const Clock::time_point start = Clock::now();
    if (job.Start() < 0) {
        std::fprintf(stderr, "start failed\n");
        std::exit(1);
    }
    std::int64_t audio_samples = 0;
    const std::int64_t frame_ms = 1000 / kFps;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<std::uint8_t>& frame = media.frames[i];
        if (job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * frame_ms,
                     (i + 1) * frame_ms) < 0) {
            std::fprintf(stderr, "frame %d refused\n", i);
            std::exit(1);
        }
        const std::int64_t due = static_cast<std::int64_t>(i + 1) * kSampleRate / kFps;
        while (audio_samples < due) {
            const std::int64_t count = std::min<std::int64_t>(kAudioBlockSamples, due - audio_samples);
            const std::int64_t begin_ms = audio_samples * 1000 / kSampleRate;
            const std::int64_t end_ms = (audio_samples + count) * 1000 / kSampleRate;
            if (job.Send(job.audio_pin(), media.pcm.data() + audio_samples * 2, static_cast<std::uint32_t>(count * 4),
                         begin_ms, end_ms) < 0) {
                std::fprintf(stderr, "audio refused\n");
                std::exit(1);
            }
            audio_samples += count;
        }
    }
    const std::int64_t audio_end = audio_samples * 1000 / kSampleRate;
    job.Send(job.audio_pin(), nullptr, 0, audio_end, audio_end + 50, producer::kSampleEndOfStream);
    if (job.Send(job.video_pin(), nullptr, 0, kFrames * frame_ms, kFrames * frame_ms + 50,
                 producer::kSampleEndOfStream) < 0) {
        std::fprintf(stderr, "end of stream failed\n");
        std::exit(1);
    }
    return SecondsSince(start);
}

void WriteRaw(const std::string& path, const void* data, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// The ffmpeg command line on the same media, codecs and rate control.
double EncodeWithFfmpeg(const std::string& video_raw, const std::string& audio_raw, const std::string& path,
                        const audience_catalog::AudienceDefinition& audience) {
    const int video_bps = audience.video_bps;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y"
        " -f rawvideo -pix_fmt bgr0 -s " +
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r " + std::to_string(kFps) + " -i " + video_raw +
        " -f s16le -ar " + std::to_string(kSampleRate) + " -ac 2 -i " + audio_raw + " -vf vflip -c:v rv20 -b:v " +
        std::to_string(video_bps) + " -maxrate " + std::to_string(video_bps * 3 / 2) + " -bufsize " +
        std::to_string(static_cast<int>(65535 * 8 * 0.9 * 0.99)) + " -g " + std::to_string(10 * kFps) +
        " -sc_threshold 1000000000 -mbd rd -c:a ac3 -b:a " + std::to_string(audience.audio_bps) + " " + path;
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = SecondsSince(start);
    if (status != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds;
}

// The encode section; true when its target is met.
bool RunEncode(sdk_driver::SdkLibrary& sdk, const audience_catalog::AudienceDefinition& audience) {
    const Media media = MakeMedia();
    const std::string folder = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                               "/vantropeu_bench_" + std::to_string(getpid());
    const std::string video_raw = folder + "_video.raw";
    const std::string audio_raw = folder + "_audio.raw";
    {
        std::ofstream out(video_raw, std::ios::binary);
        for (const auto& frame : media.frames) {
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    WriteRaw(audio_raw, media.pcm.data(), media.pcm.size() * 2);

    double ours = 1e9;
    double theirs = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        ours = std::min(ours, EncodeWithOurSdk(sdk, media, folder + "_ours.rm"));
        theirs = std::min(theirs, EncodeWithFfmpeg(video_raw, audio_raw, folder + "_ffmpeg.rm", audience));
    }
    const media_probe::FileFacts facts = media_probe::Probe(folder + "_ours.rm");
    std::printf("10 s of %dx%d at %d fps with stereo audio, rv20 %d bit/s + ac3 %d bit/s (audience %s)\n", kWidth,
                kHeight, kFps, audience.video_bps, audience.audio_bps, audience.name.c_str());
    std::printf("  our producer SDK : %.3f s  (%zu video frames, %zu audio packets)\n", ours,
                facts.video.packet_ms.size(), facts.audio.packet_ms.size());
    std::printf("  ffmpeg command   : %.3f s\n", theirs);
    std::printf("  ratio            : %.2f  (target <= 1.15)\n", ours / theirs);
    for (const char* suffix : {"_video.raw", "_audio.raw", "_ours.rm", "_ffmpeg.rm"}) {
        std::remove((folder + suffix).c_str());
    }
    return ours / theirs <= 1.15;
}

// The SDK beside the benchmark and its default audience; false when
// either is missing.
bool LoadSdk(sdk_driver::SdkLibrary& sdk, audience_catalog::AudienceDefinition& audience) {
    if (!sdk.loaded()) {
        std::fprintf(stderr, "cannot load the SDK: %s\n", sdk.error().c_str());
        return false;
    }
    std::vector<audience_catalog::AudienceDefinition> audiences;
    std::string error;
    if (!audience_catalog::Load(sdk_driver::SdkLibrary::RealFolder() + "/common/audiences.txt", audiences, &error) ||
        audiences.size() <= kDefaultAudience) {
        std::fprintf(stderr, "cannot read the audiences: %s\n", error.c_str());
        return false;
    }
    audience = audiences[kDefaultAudience];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool encode = argc == 1;
    bool convert = argc == 1;
    bool hard = argc == 1;
    bool samples = argc == 1;
    for (int i = 1; i < argc; ++i) {
        const std::string section = argv[i];
        encode = encode || section == "encode";
        convert = convert || section == "convert";
        hard = hard || section == "hard";
        samples = samples || section == "samples";
        if (section != "encode" && section != "convert" && section != "hard" && section != "samples") {
            std::fprintf(stderr, "usage: producer_bench [encode] [convert] [hard] [samples]\n");
            return 1;
        }
    }
    sdk_driver::SdkLibrary sdk;
    audience_catalog::AudienceDefinition audience;
    const bool loaded = (encode || hard || samples) && LoadSdk(sdk, audience);
    bool met = !(encode || hard || samples) || loaded;
    if (encode && loaded) {
        met = RunEncode(sdk, audience) && met;
    }
    if (convert) {
        met = conversion_bench::Run() && met;
    }
    if (hard && loaded) {
        met = hard_picture_bench::Run(sdk, audience) && met;
    }
    if (samples && loaded) {
        met = sample_cost_bench::Run(sdk) && met;
    }
    return met ? 0 : 2;
}
