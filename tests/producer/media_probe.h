/*
 * What a written file holds, read back through libavformat and decoded
 * through libavcodec: the streams, every packet's time and key flag, the
 * decoded pictures (as 32-bit RGB, top row first) and the decoded audio.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_MEDIA_PROBE_H
#define VANTROPEU_TESTS_PRODUCER_MEDIA_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

namespace media_probe {

struct StreamFacts {
    bool present = false;
    std::string codec;  // FFmpeg's codec name: "rv20", "ac3"
    int width = 0;
    int height = 0;
    int sample_rate = 0;
    int channels = 0;
    std::vector<std::int64_t> packet_ms;  // each packet's time
    std::vector<int> packet_bytes;        // each packet's size
    std::vector<int> key_frames;          // indexes of key-frame packets
    std::int64_t end_ms = 0;              // last packet's time plus its duration
};

struct FileFacts {
    bool opened = false;
    std::string error;
    StreamFacts video;
    StreamFacts audio;
};

// Opens the file and reads every packet; nothing is decoded.
FileFacts Probe(const std::string& path);

// Decodes the video; each picture as B, G, R, 0 bytes, rows top first.
std::vector<std::vector<std::uint8_t>> DecodePictures(const std::string& path, int* width, int* height);

// Decodes the audio; the first channel as float samples.
std::vector<float> DecodeAudio(const std::string& path, int* sample_rate);

}  // namespace media_probe

#endif
