/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "live_bench.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg_encoding.h"
#include "media_probe.h"
#include "test_pattern_source.h"
#include "timed_run.h"
#include "utf16_text.h"
#include "vantropeu.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// The picture size reaches the library through SetVideoSize and the pushes, and ffmpeg through its
// input options and SdkEncodingArguments, so both sides follow a change made here.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The ffmpeg input rate is spelled "30" and the longest-push target "33.3 ms" further down, so a
// change here needs both texts changed as well.
constexpr double kFps = 30;
// Two seconds of the pattern: one whole bounce of its moving box.
constexpr int kLoopFrames = 60;
// A fiftieth of a second, 20 ms, counted per channel: 882 samples at 44100 Hz.
constexpr int kAudioBlockSamples = kAudioRate / 50;
constexpr double kCpuRatioTarget = 1.0;
constexpr double kLatencyTargetMs = 50;
// How long the library may take to end before the run counts as failed.
constexpr auto kEndDeadline = std::chrono::seconds(30);

// One picture as a live source's decoder gives it and the recorder pushes
// it: planar YUV 4:2:0, BT.601 limited range, top row first, the planes
// packed (stride = width).
struct PlanarPicture {
    // One byte per sample: 921600 for y and 230400 each for u and v at 1280x720.
    std::vector<unsigned char> y, u, v;
};

// Rounding up would keep the last column of an odd width; 1280 gives 640, and 720 gives 360 rows.
constexpr int kChromaWidth = (kWidth + 1) / 2;
constexpr int kChromaHeight = (kHeight + 1) / 2;

// The test pattern drawn before the clock starts, pictures in the pushed
// layout, and the whole tone.
struct PrerenderedMedia {
    // The length asked for, which CheckFile compares with the recorded file's duration.
    double seconds = 0;
    // Either kLoopFrames pictures or none: PushVideo indexes modulo kLoopFrames, and an empty
    // vector is how Prerender reports failure.
    std::vector<PlanarPicture> pictures;  // pushed in turn, round and round
    std::vector<int16_t> pcm;             // interleaved stereo

    // Both the number of pictures to push and the number expected back from the file: 10 s gives
    // 300.
    long long FrameCount() const { return std::llround(seconds * kFps); }
    // Samples per channel, since pcm holds one value for each channel in turn.
    long long SampleCount() const { return static_cast<long long>(pcm.size() / kAudioChannels); }
};

// The pattern's frame (32-bit B,G,R,x, bottom-up) as a planar picture,
// converted by libswscale as a decoder's output would have been made.
bool ToPlanar(SwsContext* scaler, const FrameBuffer& frame, PlanarPicture& picture) {
    picture.y.resize(static_cast<size_t>(kWidth) * kHeight);
    picture.u.resize(static_cast<size_t>(kChromaWidth) * kChromaHeight);
    picture.v.resize(picture.u.size());
    const int row_bytes = kWidth * 4;
    // Bottom-up storage puts the top row last, so reading starts 719 rows of 5120 bytes into the
    // buffer and the negative stride steps back through memory. Starting at the buffer's beginning
    // with a positive stride would turn the picture upside down.
    const uint8_t* source[1] = {frame.data() + static_cast<size_t>(kHeight - 1) * row_bytes};  // the top row
    const int source_stride[1] = {-row_bytes};
    uint8_t* planes[3] = {picture.y.data(), picture.u.data(), picture.v.data()};
    const int strides[3] = {kWidth, kChromaWidth, kChromaWidth};
    // sws_scale returns the number of rows it wrote, so anything but the full height is a failure.
    return sws_scale(scaler, source, source_stride, 0, kHeight, planes, strides) == kHeight;
}

// Draws one loop of pictures, however long the run, but the tone at its full length. Both are
// ready before any timing begins, so neither drawing nor conversion counts towards the measured
// CPU time.
PrerenderedMedia Prerender(double seconds) {
    RecorderOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = kFps;
    options.duration_seconds = seconds;
    MediaInput pattern = OpenTestPattern(options);
    PrerenderedMedia media;
    media.seconds = seconds;
    // Source and destination sizes are equal, so only the pixel layout changes; BGR0 matches the
    // pattern's B,G,R,x bytes.
    SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
    media.pictures.resize(kLoopFrames);
    FrameBuffer frame;
    for (int i = 0; i < kLoopFrames && scaler != nullptr; ++i) {
        if (!pattern.video->ReadFrame(i, frame) || !ToPlanar(scaler, frame, media.pictures[i])) {
            media.pictures.clear();
            break;
        }
    }
    sws_freeContext(scaler);
    // The resize above has already made 60 empty pictures, so without this a missing scaler would
    // pass the caller's check for an empty vector.
    if (scaler == nullptr) media.pictures.clear();
    // Whole samples first, then the channels, so the size is a multiple of the channel count: 10 s
    // of stereo at 44100 Hz is 882000 values.
    media.pcm.resize(static_cast<size_t>(std::llround(seconds * kAudioRate)) * kAudioChannels);
    pattern.audio->ReadSamples(media.pcm.data(), static_cast<int>(media.pcm.size() / kAudioChannels));
    return media;
}

// Writes the planes in Y, U, V order with no headers or padding, which is the layout ffmpeg's
// rawvideo reader expects for yuv420p. Only the 60 loop pictures are written, 82944000 bytes,
// because ffmpeg repeats them itself.
bool WriteRawFiles(const PrerenderedMedia& media, const std::string& video_path, const std::string& audio_path) {
    std::ofstream video(video_path, std::ios::binary);
    for (const PlanarPicture& picture : media.pictures) {
        for (const std::vector<unsigned char>* plane : {&picture.y, &picture.u, &picture.v}) {
            video.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size()));
        }
    }
    std::ofstream audio(audio_path, std::ios::binary);
    audio.write(reinterpret_cast<const char*>(media.pcm.data()),
                static_cast<std::streamsize>(media.pcm.size() * sizeof(int16_t)));
    return video.good() && audio.good();
}

struct LiveHostRun {
    // Empty means the run succeeded; RunPair reads the figures only then.
    std::string failure;
    double startup_ms = 0;
    // From the later of the two flush times to the moment DetectEncodeDone stops returning 0.
    double end_latency_ms = 0;
    double cpu_percent = 0;  // of one core, from Encode to the end
    long long frames_pushed = 0;
    long long pushes_refused = 0;
    double longest_video_push_ms = 0;
};

// Due times are counted from the common start and not from the previous push, so sleep errors do
// not add up: picture 45 is due 1.5 s after the start however late picture 44 was.
Clock::time_point DueTime(Clock::time_point start, double seconds) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The host's two capture threads: each pushes at its due times, then
// flushes its stream and notes when.
class LivePushers {
public:
    // Keeps references only, so the encoder and the media must outlive this object.
    LivePushers(CVantrope& encoder, const PrerenderedMedia& media) : encoder_(encoder), media_(media) {}

    // The start is set before either thread exists, so both streams share one time origin. The
    // plain members the threads write are read only after both joins.
    void Run(LiveHostRun& run) {
        start_ = Clock::now();
        std::thread video([this] { PushVideo(); });
        std::thread audio([this] { PushAudio(); });
        video.join();
        audio.join();
        run.frames_pushed = frames_pushed_;
        run.pushes_refused = refused_;
        run.longest_video_push_ms = longest_video_push_ms_;
    }

    // Meaningful only after Run has returned, when both threads have set their times.
    Clock::time_point LastFlush() const { return std::max(video_flushed_, audio_flushed_); }

private:
    void PushVideo() {
        for (long long i = 0; i < media_.FrameCount(); ++i) {
            // A due time already past returns at once, so after a slow push the following pictures
            // catch up with the schedule.
            std::this_thread::sleep_until(DueTime(start_, static_cast<double>(i) / kFps));
            // Picture 60 is the first one again, so the box's bounce continues across the seam.
            const PlanarPicture& picture = media_.pictures[static_cast<size_t>(i % kLoopFrames)];
            // Taken after the sleep, so that only the push itself is timed.
            const auto pushed_at = Clock::now();
            // Any answer but 1 ends this stream's pushes, while the audio thread carries on; the
            // refusal later fails the run.
            if (encoder_.PushVideoYUV420Data(kWidth, kHeight, picture.y.data(), kWidth, picture.u.data(), kChromaWidth,
                                             picture.v.data(), kChromaWidth) != 1) {
                ++refused_;
                break;
            }
            longest_video_push_ms_ = std::max(longest_video_push_ms_, MillisecondsBetween(pushed_at, Clock::now()));
            ++frames_pushed_;
        }
        // Noted before the call, so the flush's own time is part of the end latency. The flush is
        // reached after a refused push too, so the stream is still ended.
        video_flushed_ = Clock::now();
        encoder_.FlushVideo();
    }

    void PushAudio() {
        // The position counts samples per channel, and so gives the due time directly when divided
        // by the rate.
        for (long long position = 0; position < media_.SampleCount(); position += kAudioBlockSamples) {
            std::this_thread::sleep_until(DueTime(start_, static_cast<double>(position) / kAudioRate));
            // The last block may be short: 2.51 s at 44100 Hz is 110691 samples, which is 125
            // blocks of 882 and one of 441.
            const long long samples = std::min<long long>(kAudioBlockSamples, media_.SampleCount() - position);
            // The samples are interleaved, so a per-channel position is multiplied by the channel
            // count to reach its first value.
            const auto* block = reinterpret_cast<const unsigned char*>(media_.pcm.data() + position * kAudioChannels);
            if (encoder_.PushAudioData(block, static_cast<int>(samples * kAudioBytesPerSample), kAudioChannels,
                                       kAudioRate) != 1) {
                ++refused_;
                break;
            }
        }
        audio_flushed_ = Clock::now();
        encoder_.FlushAudio();
    }

    CVantrope& encoder_;
    const PrerenderedMedia& media_;
    Clock::time_point start_;
    // Each is written by its own thread and read after the joins, so neither needs to be atomic.
    Clock::time_point video_flushed_, audio_flushed_;
    long long frames_pushed_ = 0;
    // Atomic because both threads may count a refusal; the pushed-frame count and the longest push
    // belong to the video thread alone.
    std::atomic<long long> refused_{0};
    double longest_video_push_ms_ = 0;
};

// One recording through the library in this process, in the host's calling
// order; the process's CPU time is counted from Encode to the end.
LiveHostRun RecordThroughLibrary(const PrerenderedMedia& media, const std::string& path) {
    LiveHostRun run;
    CVantrope encoder;
    encoder.SetOutputPath(Utf8ToUtf16(path).c_str());
    encoder.SetVideoSize(kWidth, kHeight);
    encoder.SetVideoFps(static_cast<float>(kFps));
    encoder.SetVideoFormat(VT_VIDEO_YUV420);
    // The CPU and wall clocks are read together just before Encode, so the percentage covers
    // start-up as well as the pushes and the ending.
    const double cpu_before = ProcessCpuSeconds();
    const auto encode_called = Clock::now();
    const int started = encoder.Encode(1, nullptr);
    run.startup_ms = MillisecondsBetween(encode_called, Clock::now());
    if (started != 1) {
        run.failure =
            "Encode returned " + std::to_string(started) + ", last error " + std::to_string(encoder.GetLastError());
        return run;
    }
    LivePushers pushers(encoder, media);
    pushers.Run(run);
    // The 30 s begin only when both capture threads have finished, flushes included, so the length
    // of the recording does not use them up.
    const auto deadline = Clock::now() + kEndDeadline;
    while (encoder.DetectEncodeDone() == 0) {
        if (Clock::now() > deadline) {
            run.failure = "DetectEncodeDone did not return 1 within 30 s of the last flush";
            encoder.Stop();
            return run;
        }
        // The pause keeps the wait from spending CPU time that would be charged to the library, at
        // the price of about 1 ms or more of uncertainty in the end latency.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One reading serves both the latency and the CPU percentage, so they end at the same instant.
    const auto done = Clock::now();
    run.end_latency_ms = MillisecondsBetween(pushers.LastFlush(), done);
    // 3 s of CPU time over 10 s is 30%; work on several cores at once can pass 100%.
    run.cpu_percent =
        100 * (ProcessCpuSeconds() - cpu_before) / std::chrono::duration<double>(done - encode_called).count();
    // A finished encode may still have failed, so the error is asked for after the end; it takes
    // precedence over refused pushes in the message.
    if (encoder.GetLastError() != 0) {
        run.failure = "the encode failed with last error " + std::to_string(encoder.GetLastError());
    } else if (run.pushes_refused != 0) {
        run.failure = std::to_string(run.pushes_refused) + " pushes refused";
    }
    return run;
}

// ffmpeg reading the same frames, round and round, and the same tone, each
// at its native rate.
TimedRun EncodeWithFfmpegLive(const BenchSettings& settings, const std::string& video_raw, const std::string& audio_raw,
                              const std::string& path) {
    std::vector<std::string> command = FfmpegCommand();
    // ffmpeg applies options to the next file named, so each input has its own -re and format. The
    // endless loop belongs to the video alone, and -t, standing after both inputs, limits the
    // output; without it the looped video would never end.
    Append(command, {"-re",
                     "-stream_loop",
                     "-1",
                     "-f",
                     "rawvideo",
                     "-pix_fmt",
                     "yuv420p",
                     "-s",
                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                     "-r",
                     "30",
                     "-i",
                     video_raw,
                     "-re",
                     "-f",
                     "s16le",
                     "-ar",
                     std::to_string(kAudioRate),
                     "-ac",
                     std::to_string(kAudioChannels),
                     "-i",
                     audio_raw,
                     "-t",
                     std::to_string(settings.seconds)});
    // Output options must stand between the last input and the output path.
    Append(command, SdkEncodingArguments(settings.audience, kWidth, kHeight, kFps));
    command.push_back(path);
    return RunTimed(command);
}

// The vectors gain one entry per pair for the medians, while the other members keep the worst
// value over all runs, so that a single bad run shows.
struct LiveFigures {
    std::vector<double> library_cpu, ffmpeg_cpu, cpu_ratio, startup_ms, end_latency_ms;
    // Negative until the first file has been probed; 0 would pass for a file without frames.
    long long fewest_frames_in_file = -1;
    double longest_video_push_ms = 0;
    double worst_duration_error = 0;
    double worst_stream_ends_ms = 0;
};

// The recorded file keeps every frame, lasts as long as the input, and its
// streams end together.
bool CheckFile(const std::string& path, const PrerenderedMedia& media, LiveFigures& figures, TargetTally& tally) {
    const MediaFacts facts = ProbeMedia(path);
    const StreamFacts* video = facts.Stream("video");
    const StreamFacts* audio = facts.Stream("audio");
    // A file lacking either stream counts as unreadable, and the figures below need both pointers.
    if (!facts.opened || video == nullptr || audio == nullptr) {
        tally.Failure("the library's file cannot be read back: " + facts.error);
        return false;
    }
    figures.fewest_frames_in_file = figures.fewest_frames_in_file < 0
                                        ? video->decoded_frames
                                        : std::min(figures.fewest_frames_in_file, video->decoded_frames);
    // The file lasts as long as its longer stream, so a stream that stops early shows in the
    // difference between the ends instead.
    const double duration = std::max(video->end_seconds, audio->end_seconds);
    figures.worst_duration_error = std::max(figures.worst_duration_error, std::fabs(duration - media.seconds));
    figures.worst_stream_ends_ms =
        std::max(figures.worst_stream_ends_ms, std::fabs(video->end_seconds - audio->end_seconds) * 1000);
    return true;
}

// The two sides run one after the other, so they do not compete for the processor. A failure on
// either side returns before any figure is added, which keeps the vectors the same length.
bool RunPair(const BenchSettings& settings, const PrerenderedMedia& media, const std::string& video_raw,
             const std::string& audio_raw, LiveFigures& figures, TargetTally& tally) {
    const std::string library_path = settings.folder + "/live-library.rm";
    const LiveHostRun library = RecordThroughLibrary(media, library_path);
    if (!library.failure.empty()) {
        tally.Failure("the live recording through the library: " + library.failure);
        return false;
    }
    const TimedRun ffmpeg = EncodeWithFfmpegLive(settings, video_raw, audio_raw, settings.folder + "/live-ffmpeg.rm");
    if (!ffmpeg.ok) {
        tally.Failure(ffmpeg.failure);
        return false;
    }
    // The same unit as the library's figure, per cent of one core: 2.5 s of CPU time over 10 s is
    // 25%.
    const double ffmpeg_cpu = 100 * ffmpeg.cpu_seconds / ffmpeg.wall_seconds;
    figures.library_cpu.push_back(library.cpu_percent);
    figures.ffmpeg_cpu.push_back(ffmpeg_cpu);
    // The ratio is taken within each pair, whose runs are close in time, and its median is
    // printed. Pairs of 20/25, 30/30 and 22/20 give a median of 1.0, where dividing the medians,
    // 22/25, would give 0.88.
    figures.cpu_ratio.push_back(library.cpu_percent / ffmpeg_cpu);
    figures.startup_ms.push_back(library.startup_ms);
    figures.end_latency_ms.push_back(library.end_latency_ms);
    figures.longest_video_push_ms = std::max(figures.longest_video_push_ms, library.longest_video_push_ms);
    return CheckFile(library_path, media, figures, tally);
}

// The first targets' texts are built from the constants they are tested against; the last three
// rows spell theirs out, so text and condition must be changed together.
void PrintFigures(const LiveFigures& figures, const PrerenderedMedia& media, TargetTally& tally) {
    char ratio_target[16], latency_target[16], frames_target[24];
    std::snprintf(ratio_target, sizeof ratio_target, "<= %.1f", kCpuRatioTarget);
    std::snprintf(latency_target, sizeof latency_target, "< %.0f ms", kLatencyTargetMs);
    std::snprintf(frames_target, sizeof frames_target, "%lld", media.FrameCount());
    tally.Info("library + SDK CPU (% of one core)", Median(figures.library_cpu), "%");
    tally.Info("ffmpeg -re CPU, same pictures (% of one core)", Median(figures.ffmpeg_cpu), "%");
    const double ratio = Median(figures.cpu_ratio);
    tally.Row("CPU ratio library + SDK / ffmpeg", ratio, "x", ratio_target, ratio <= kCpuRatioTarget);
    const double startup = Median(figures.startup_ms);
    tally.Row("Encode start-up", startup, "ms", latency_target, startup < kLatencyTargetMs);
    const double end = Median(figures.end_latency_ms);
    tally.Row("last flush to DetectEncodeDone returning 1", end, "ms", latency_target, end < kLatencyTargetMs);
    tally.Row("frames in the file (decoded, fewest of the runs)", static_cast<double>(figures.fewest_frames_in_file),
              "", frames_target, figures.fewest_frames_in_file == media.FrameCount());
    // One frame's time: a longer push would still be running when the next picture is due. kFps is
    // a double, so the limit is 33.33 and not 33.
    tally.Row("longest video push (of all runs)", figures.longest_video_push_ms, "ms", "<= 33.3 ms",
              figures.longest_video_push_ms <= 1000 / kFps);
    tally.Row("file duration off the input's (worst run)", figures.worst_duration_error, "s", "<= 0.1 s",
              figures.worst_duration_error <= 0.1);
    tally.Row("video end vs audio end (worst run)", figures.worst_stream_ends_ms, "ms", "<= 50 ms",
              figures.worst_stream_ends_ms <= 50);
}

}  // namespace

// The pictures and the tone are made once and shared by every pair, so all runs encode the same
// input. A failure at any step is tallied and ends the benchmark without printing figures.
void RunLiveBenchmark(const BenchSettings& settings, TargetTally& tally) {
    std::printf(
        "live: %dx%d at %g fps with stereo audio for %g s, pre-rendered YUV 4:2:0 pictures pushed at the real rate,\n"
        "against ffmpeg -re on the same pictures at the same settings, median of %d pair%s\n",
        kWidth, kHeight, kFps, settings.seconds, settings.runs, settings.runs == 1 ? "" : "s");
    // Shows the heading before the long silent part, which lasts at least twice the clip's length
    // for each pair.
    std::fflush(stdout);
    const PrerenderedMedia media = Prerender(settings.seconds);
    if (media.pictures.empty()) {
        tally.Failure("the test pattern cannot be drawn and converted to YUV 4:2:0");
        return;
    }
    const std::string video_raw = settings.folder + "/live-frames.raw";
    const std::string audio_raw = settings.folder + "/live-tone.raw";
    if (!WriteRawFiles(media, video_raw, audio_raw)) {
        tally.Failure("the raw frames for ffmpeg cannot be written to " + settings.folder);
        return;
    }
    LiveFigures figures;
    for (int run = 0; run < settings.runs; ++run) {
        if (!RunPair(settings, media, video_raw, audio_raw, figures, tally)) return;
    }
    PrintFigures(figures, media, tally);
}
