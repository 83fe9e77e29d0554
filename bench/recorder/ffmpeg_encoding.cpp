/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "ffmpeg_encoding.h"

#include <cstdio>

#include "bit_rate_budget.h"
#include "realmedia_writer.h"
#include "session_settings.h"
#include "video_converter.h"

namespace {

// What the library asks of the SDK for every audience: the video stream's
// key-frame interval and start-up latency, "low" complexity, the
// black-level prefilter; 44.1 kHz stereo audio.
constexpr double kKeyFrameIntervalSeconds = 10.0;
constexpr double kStartupLatencySeconds = 4.0;
constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;

// The settings the SDK gathers from the library's job for this input.
encsession::SessionSettings LibraryJobSettings(const AudienceInfo& audience, int width, int height, double fps) {
    encsession::VideoSettings video;
    video.width = width;
    video.height = height;
    video.input_fps = fps;
    video.max_fps = audience.max_fps;
    video.max_width = audience.max_width;
    video.max_height = audience.max_height;
    video.bit_rate = audience.video_bps;
    video.total_bit_rate = audience.total_bps;
    video.key_frame_interval_s = kKeyFrameIntervalSeconds;
    video.startup_latency_s = kStartupLatencySeconds;
    video.complexity = encsession::Complexity::kLow;
    video.black_level = true;
    encsession::AudioSettings audio;
    audio.sample_rate = kAudioRate;
    audio.channels = kAudioChannels;
    audio.bit_rate = audience.audio_bps;
    audio.complexity = encsession::Complexity::kLow;
    encsession::SessionSettings settings;
    settings.video = video;
    settings.audio = audio;
    settings.video->bit_rate = encsession::VideoBitRateBudget(settings);
    return settings;
}

}  // namespace

std::vector<std::string> FfmpegCommand() { return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"}; }

std::vector<std::string> SdkEncodingArguments(const AudienceInfo& audience, int width, int height, double fps) {
    const encsession::SessionSettings settings = LibraryJobSettings(audience, width, height, fps);
    const encsession::VideoSettings& video = *settings.video;
    const encsession::PictureSize coded = encsession::CodedPictureSize(video);
    const double coded_fps = encsession::CodedFrameRate(video);
    const encsession::VideoRateControl rate = encsession::RateControlFor(video, coded_fps);
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%g", coded_fps);
    std::vector<std::string> arguments = {"-s",
                                          std::to_string(coded.width) + "x" + std::to_string(coded.height),
                                          "-sws_flags",
                                          "bilinear",
                                          "-r",
                                          rate_text,
                                          "-c:v",
                                          "rv20",
                                          "-b:v",
                                          std::to_string(rate.bit_rate),
                                          "-maxrate",
                                          std::to_string(rate.max_rate),
                                          "-bufsize",
                                          std::to_string(rate.buffer_bits),
                                          "-bt",
                                          std::to_string(rate.tolerance_bits),
                                          "-g",
                                          std::to_string(encsession::KeyFrameDistance(video, coded_fps)),
                                          "-bf",
                                          "0",
                                          "-sc_threshold",
                                          "1000000000"};
    for (const encsession::EncoderOption& option : encsession::EffortOptions(video.complexity)) {
        Append(arguments, {std::string("-") + option.name, option.value});
    }
    Append(arguments, {"-c:a", "ac3", "-b:a", std::to_string(settings.audio->bit_rate), "-ar",
                       std::to_string(encsession::EncodedSampleRate(settings.audio->sample_rate)), "-ac",
                       std::to_string(settings.audio->channels)});
    return arguments;
}

void Append(std::vector<std::string>& command, const std::vector<std::string>& more) {
    command.insert(command.end(), more.begin(), more.end());
}
