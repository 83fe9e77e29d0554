/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Everything an encode needs, gathered from the committed job when it
 * starts: the input formats, the prefilters, the audience's streams, the
 * media profile's modes and the file name.
 */
#ifndef VANTROPEU_PRODUCER_SESSION_SETTINGS_H
#define VANTROPEU_PRODUCER_SESSION_SETTINGS_H

#include <optional>
#include <string>

namespace encsession {

enum class Complexity { kLow, kMedium, kHigh };
enum class VideoMode { kNormal, kSmooth, kSharp };
enum class AudioMode { kMusic, kVoice };
// The pixel layout of the video pin's samples (sample_shape.h).
enum class PixelLayout { kRgb32, kYuv420 };

struct VideoSettings {
    int width = 0;  // as the pin was told; see CodedPictureSize for the coded size
    int height = 0;
    PixelLayout layout = PixelLayout::kRgb32;  // as the pin was told
    double input_fps = 0.0;                    // the pin's rate
    double max_fps = 0.0;                      // the audience's frame-rate cap
    int max_width = 0;                         // the audience's frame-size cap; 0: none
    int max_height = 0;
    int bit_rate = 0;        // the encoder's: the audience's video rate, or what its total leaves (bit_rate_budget.h)
    int total_bit_rate = 0;  // the audience's rate for the whole file; 0: the video rate alone
    double key_frame_interval_s = 10.0;
    double startup_latency_s = 4.0;
    Complexity complexity = Complexity::kMedium;
    VideoMode mode = VideoMode::kNormal;
    bool black_level = false;
    std::string codec = "rv20";  // the video codec's name (realmedia_codecs.h)
};

struct AudioSettings {
    int sample_rate = 0;
    int channels = 0;
    int bit_rate = 0;
    Complexity complexity = Complexity::kMedium;
    AudioMode mode = AudioMode::kMusic;
    double gain_db = 0.0;
};

struct SessionSettings {
    std::string filename;
    std::optional<VideoSettings> video;
    std::optional<AudioSettings> audio;
};

}  // namespace encsession

#endif
