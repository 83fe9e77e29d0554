/*
 * What the pushing threads read from: a video source that fills whole
 * frames in the encoder's layout (32-bit B,G,R,x, rows bottom-up, stride
 * 4 × width) and an audio source that fills 16-bit stereo samples at 44100 Hz.
 * Each stream is read by its own thread, so the two never share state.
 */
#ifndef VANTROPEU_RECORDER_MEDIA_SOURCE_H
#define VANTROPEU_RECORDER_MEDIA_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
constexpr int kAudioBytesPerSample = 2 * kAudioChannels;

class VideoSource {
public:
    virtual ~VideoSource() = default;
    // Fills frame (width × height × 4 bytes) with the picture at media time
    // index / fps. False at the end of the input or on a failure (Failure()).
    virtual bool ReadFrame(long long index, std::vector<unsigned char>& frame) = 0;
    // Why reading stopped before the end, or empty.
    virtual std::string Failure() const { return {}; }
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills up to count stereo samples; returns how many, 0 at the end.
    virtual int ReadSamples(int16_t* samples, int count) = 0;
    virtual std::string Failure() const { return {}; }
};

// An opened input: its streams and how they are to be pushed.
struct MediaInput {
    std::unique_ptr<VideoSource> video;
    std::unique_ptr<AudioSource> audio;  // null: video only
    int width = 0;
    int height = 0;
    double fps = 0;
    bool live = false;                   // push at the real rate by the clock
    double duration_seconds = 0;         // 0: until the input ends or is stopped
    std::string description;             // for messages: "test pattern", the file name
};

#endif
