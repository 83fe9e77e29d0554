#include "ffmpeg_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "realmedia_writer.h"

namespace {

// What the library asks of the SDK's video stream for every audience.
constexpr double kKeyFrameIntervalSeconds = 10.0;
constexpr double kStartupLatencySeconds = 4.0;

}  // namespace

std::vector<std::string> FfmpegCommand() {
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
}

std::vector<std::string> SdkEncodingArguments(const AudienceInfo& audience, double fps) {
    // The SDK's rate control: the buffer holds the start-up latency at the
    // video rate, at least two frames and at most what one RealMedia packet
    // carries; the peak rate is half again the average.
    const double coded_fps = audience.max_fps > 0 ? std::min(fps, audience.max_fps) : fps;
    const std::int64_t max_buffer_bits = std::int64_t{encsession::kMaxVideoPacketBytes} * 8 * 9 / 10;
    const std::int64_t bit_rate =
        std::min<std::int64_t>(audience.video_bps, static_cast<std::int64_t>(max_buffer_bits * coded_fps / 2));
    const std::int64_t buffer_bits =
        std::clamp(static_cast<std::int64_t>(static_cast<double>(bit_rate) * kStartupLatencySeconds),
                   static_cast<std::int64_t>(2.0 * static_cast<double>(bit_rate) / coded_fps), max_buffer_bits);
    const long key_frame_interval = std::max(1L, std::lround(kKeyFrameIntervalSeconds * coded_fps));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", coded_fps);
    return {"-r", rate,
            "-c:v", "rv20", "-b:v", std::to_string(bit_rate), "-maxrate", std::to_string(bit_rate * 3 / 2),
            "-bufsize", std::to_string(buffer_bits), "-g", std::to_string(key_frame_interval), "-bf", "0",
            "-sc_threshold", "1000000000", "-mbd", "simple", "-motion_est", "epzs",
            "-c:a", "ac3", "-b:a", std::to_string(audience.audio_bps), "-ar", "44100", "-ac", "2"};
}

void Append(std::vector<std::string>& command, const std::vector<std::string>& more) {
    command.insert(command.end(), more.begin(), more.end());
}
