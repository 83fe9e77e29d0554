/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the pushing threads read from: a video source that fills whole
 * frames in the encoder's RGB layout (32-bit B,G,R,x, rows bottom-up, stride
 * 4 × width) or gives planar YUV 4:2:0 pictures, and an audio source that fills 16-bit stereo samples at 44100 Hz.
 * Each stream is read by its own thread. The sources of an FFmpeg input share
 * the input's reader, which the MediaInput holds and starts.
 */
#ifndef VANTROPEU_RECORDER_MEDIA_SOURCE_H
#define VANTROPEU_RECORDER_MEDIA_SOURCE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coded_size.h"
#include "frame_buffer.h"

class InputReader;

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
constexpr int kAudioBytesPerSample = 2 * kAudioChannels;

// The layouts a video source gives its pictures in: 32-bit RGB in a frame
// buffer, or planar YUV 4:2:0 (BT.601 limited range, top row first) as
// decoders give it, each plane with its own stride.
enum class PictureLayout { kRgb32, kYuv420 };

struct PicturePlanes {
    const unsigned char* data[3] = {};  // Y, U, V
    int stride[3] = {};
};

class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual PictureLayout Layout() const { return PictureLayout::kRgb32; }
    // Fills frame (width × height × 4 bytes) with the picture at media time
    // index / fps. False at the end of the input or on a failure (Failure()).
    // A frame that shows the picture of the last call again is left as it is.
    virtual bool ReadFrame(long long index, FrameBuffer& frame) = 0;
    // A source in the planar layout: the planes of the picture at media
    // time index / fps, width × height, valid until the next call. False at
    // the end of the input or on a failure.
    virtual bool ReadPlanes(long long /*index*/, PicturePlanes& /*planes*/) { return false; }
    // Why reading stopped before the end, or empty.
    virtual std::string Failure() const { return {}; }
    // The input's pictures that no frame showed (more pictures than frames),
    // and frames that showed the previous picture again (fewer pictures).
    long long PicturesDropped() const { return pictures_dropped_; }
    long long PicturesRepeated() const { return pictures_repeated_; }
    // The input's own pictures per second: measured for a live input once it
    // has delivered for a while, stated for a file; 0 when not known.
    virtual double InputPictureRate() const { return 0; }

protected:
    std::atomic<long long> pictures_dropped_{0};
    std::atomic<long long> pictures_repeated_{0};
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills up to count stereo samples; returns how many, 0 at the end.
    virtual int ReadSamples(int16_t* samples, int count) = 0;
    virtual std::string Failure() const { return {}; }
    // Samples of silence put in where the input's time stamps jumped ahead,
    // and samples left out where they went back.
    long long SilenceInserted() const { return silence_inserted_; }
    long long SamplesDropped() const { return samples_dropped_; }

protected:
    std::atomic<long long> silence_inserted_{0};
    std::atomic<long long> samples_dropped_{0};
};

// An opened input: its streams and how they are to be pushed.
struct MediaInput {
    // The FFmpeg inputs that the sources read from: started with the
    // recording, interrupted by a stop. Declared first, so that the sources
    // are destroyed before them.
    std::vector<std::shared_ptr<InputReader>> readers;
    std::unique_ptr<VideoSource> video;
    std::unique_ptr<AudioSource> audio;  // null: video only
    int width = 0;                       // the frames as pushed: what the video source fills
    int height = 0;
    // The frame size asked (--size, or the input's own): the pushed size,
    // except that decoded pictures are pushed at the size the SDK codes
    // them at (coded_size.h), converted once, straight to it.
    int asked_width = 0;
    int asked_height = 0;
    CodedSize coded;  // what the SDK stated of the size asked
    double fps = 0;
    bool live = false;            // captured as it happens: pushed in small blocks
    bool self_timed = false;      // the sources wait for their media themselves (by
                                  // their time stamps); otherwise a live input is
                                  // pushed at its due times by the clock
    bool paced_reading = false;   // files among the readers go at their own pace
    double duration_seconds = 0;  // 0: until the input ends or is stopped
    double stated_seconds = 0;    // the length a file states, 0 if none
    std::string description;      // for messages: "test pattern", the file name
};

#endif
