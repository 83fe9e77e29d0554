/* SPDX-License-Identifier: LGPL-2.1-or-later */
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

// Each video frame as libavformat hands it to the decoder. RealVideo comes
// as a table of the parts the frame was stored in (their count less one in
// a byte, then for each part the value 1 and its offset in the frame, 32-bit little-
// endian), then the frame.
struct VideoFrame {
    std::int64_t time_ms = 0;
    bool key = false;
    std::vector<std::uint8_t> bytes;
};
std::vector<VideoFrame> VideoFrames(const std::string& path);

// A RealVideo frame as readers hand it to the decoder, taken apart.
struct FrameParts {
    bool valid = false;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> frame;
};
FrameParts SplitParts(const std::vector<std::uint8_t>& bytes);

// Decodes the video; each picture as B, G, R, 0 bytes, rows top first.
std::vector<std::vector<std::uint8_t>> DecodePictures(const std::string& path, int* width, int* height);
// Decodes the video as it comes out of the decoder: each picture planar YUV
// 4:2:0, the Y plane then U then V, rows unpadded, top row first.
std::vector<std::vector<std::uint8_t>> DecodeYuvPictures(const std::string& path, int* width, int* height);

// Messages at error level or worse that FFmpeg logs while a file's video
// is decoded, counted (libavformat's and libavcodec's, through the one
// log callback that FFmpeg has: not for two threads at once).
struct CountedPictures {
    std::vector<std::vector<std::uint8_t>> pictures;  // as DecodePictures
    int width = 0;
    int height = 0;
    int error_messages = 0;
};
CountedPictures DecodePicturesCountingErrors(const std::string& path);

// Decodes the audio; the first channel as float samples.
std::vector<float> DecodeAudio(const std::string& path, int* sample_rate);

}  // namespace media_probe

#endif
