/*
 * Turns the host's frames into the pictures the video encoder takes:
 * 32-bit RGB in the Windows DIB layout (B, G, R, unused byte; rows
 * bottom-up) becomes YUV 4:2:0 through libswscale, rows flipped by a
 * negative stride. The codec needs a width and height in multiples of 4, so
 * the right-most columns and the bottom rows beyond the last multiple of 4
 * (at most 3 of each) are cropped.
 *
 * Frames above the audience's frame-rate cap are dropped evenly before any
 * conversion. The black-level correction sets luma within 4 steps of the
 * black level (16) to exactly 16, and the chroma of 2x2 blocks that are
 * entirely black to neutral, so that noise in dark areas costs no bits.
 *
 * The video pin's thread converts, so that conversion and encoding run
 * side by side; one thread at a time.
 */
#ifndef VANTROPEU_PRODUCER_VIDEO_CONVERTER_H
#define VANTROPEU_PRODUCER_VIDEO_CONVERTER_H

#include <cstdint>

#include "session_settings.h"

struct AVFrame;
struct SwsContext;

namespace encsession {

// The size the codec codes for a frame side.
inline int CodedSide(int side) { return side & ~3; }

// The frame rate the video is coded at: the pin's, up to the cap.
double CodedFrameRate(const VideoSettings& video);

class VideoConverter {
public:
    VideoConverter() = default;
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;
    ~VideoConverter();

    // 0 or a negative FFmpeg error, logged.
    int Open(const VideoSettings& video);
    // A new picture for the next frame, or null in *picture when the cap
    // drops it. 0 or a negative FFmpeg error, logged.
    int Convert(const std::uint8_t* dib, int stride, AVFrame** picture);

private:
    void CorrectBlackLevel(AVFrame* picture) const;

    VideoSettings video_;
    int width_ = 0;
    int height_ = 0;
    double coded_fps_ = 0.0;
    std::int64_t frames_in_ = 0;
    std::int64_t frames_out_ = 0;
    SwsContext* scaler_ = nullptr;
};

}  // namespace encsession

#endif
