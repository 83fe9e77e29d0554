/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "ffmpeg_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// What the library asks of the SDK for every audience: a key frame at
// least every 10 s, 4 s of start-up latency, 44.1 kHz stereo audio.
constexpr double kKeyFrameIntervalSeconds = 10.0;
constexpr double kStartupLatencySeconds = 4.0;
constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;

// How our SDK drives the rv20 encoder for that job, restated for ffmpeg:
// the buffer holds the start-up latency at the rate, at least 1.25 frames
// and at most what one RealMedia packet carries of a frame (90% of 65512
// bytes); the peak rate is half again the rate; the tolerance half a
// second at the rate, at least two frames; a key frame every 2 s where the
// rate gives a pixel 0.1 bit or more, else at the interval; at "low"
// complexity, rate-distortion macroblock decision and EPZS motion search.
// The video rate leaves room in the audience's total for the audio and the
// container's own bytes: a 12-byte header per packet (a video frame and an
// AC-3 frame of 1536 samples to a packet), up to 11 bytes more per video
// frame, and two 14-byte index entries a second.
struct EncoderTable {
    double packet_header_bytes = 12;
    double video_part_header_bytes = 11;
    double ac3_frame_samples = 1536;
    double index_bytes_per_second = 2 * 14;
    double min_frames_per_buffer = 1.25;
    std::int64_t max_buffer_bits = std::int64_t{65512} * 8 * 9 / 10;
    double peak_rate_factor = 1.5;
    double tolerance_seconds = 0.5;
    double seek_key_frame_seconds = 2.0;
    double min_bits_per_pixel_for_seek_key_frames = 0.1;
    std::vector<std::string> effort = {"-mbd", "rd", "-motion_est", "epzs"};
};

}  // namespace

std::vector<std::string> FfmpegCommand() { return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"}; }

std::vector<std::string> SdkEncodingArguments(const AudienceInfo& audience, int width, int height, double fps) {
    const EncoderTable table;
    // As the library answers it; the size asked where the SDK states no rule.
    const FrameSize coded = AskCodedSize("", width, height).size;
    const int coded_width = coded.width, coded_height = coded.height;
    const double coded_fps = audience.max_fps > 0 ? std::min(fps, audience.max_fps) : fps;
    // The audience's video rate, lowered where it, the audio's and the
    // container's would pass the audience's total.
    std::int64_t rate = audience.video_bps;
    if (audience.total_bps > 0 && audience.audio_bps >= 0) {
        const double container_bits =
            8 * (coded_fps * (table.packet_header_bytes + table.video_part_header_bytes) +
                 kAudioRate / table.ac3_frame_samples * table.packet_header_bytes + table.index_bytes_per_second);
        const double left = audience.total_bps - audience.audio_bps - container_bits;
        rate = std::min<std::int64_t>(rate, static_cast<std::int64_t>(std::floor(left)));
    }
    rate = std::min<std::int64_t>(rate, static_cast<std::int64_t>(static_cast<double>(table.max_buffer_bits) *
                                                                  coded_fps / table.min_frames_per_buffer));
    const double bits = static_cast<double>(rate);
    const auto min_buffer_bits = static_cast<std::int64_t>(table.min_frames_per_buffer * bits / coded_fps);
    const std::int64_t buffer_bits =
        std::clamp(static_cast<std::int64_t>(bits * kStartupLatencySeconds), min_buffer_bits, table.max_buffer_bits);
    const auto tolerance_bits =
        static_cast<std::int64_t>(std::max(bits * table.tolerance_seconds, 2.0 * bits / coded_fps));
    const double bits_per_pixel = bits / (coded_fps * coded_width * coded_height);
    const double key_seconds = bits_per_pixel >= table.min_bits_per_pixel_for_seek_key_frames
                                   ? std::min(kKeyFrameIntervalSeconds, table.seek_key_frame_seconds)
                                   : kKeyFrameIntervalSeconds;
    const int key_distance = std::max(1, static_cast<int>(std::floor(key_seconds * coded_fps + 1e-9)));
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%g", coded_fps);
    std::vector<std::string> arguments = {"-s",
                                          std::to_string(coded_width) + "x" + std::to_string(coded_height),
                                          "-sws_flags",
                                          "bilinear",
                                          "-r",
                                          rate_text,
                                          "-c:v",
                                          "rv20",
                                          "-b:v",
                                          std::to_string(rate),
                                          "-maxrate",
                                          std::to_string(static_cast<std::int64_t>(bits * table.peak_rate_factor)),
                                          "-bufsize",
                                          std::to_string(buffer_bits),
                                          "-bt",
                                          std::to_string(tolerance_bits),
                                          "-g",
                                          std::to_string(key_distance),
                                          "-bf",
                                          "0",
                                          "-sc_threshold",
                                          "1000000000"};
    Append(arguments, table.effort);
    Append(arguments, {"-c:a", "ac3", "-b:a", std::to_string(audience.audio_bps), "-ar", std::to_string(kAudioRate),
                       "-ac", std::to_string(kAudioChannels)});
    return arguments;
}

void Append(std::vector<std::string>& command, const std::vector<std::string>& more) {
    command.insert(command.end(), more.begin(), more.end());
}
