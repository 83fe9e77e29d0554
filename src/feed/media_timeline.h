/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Exact media time lines. Each stream keeps its exact time (video: frames
 * sent at the rate in force since that rate began; audio: bytes sent) and
 * every sample is stamped from the whole-millisecond floor of its exact start
 * to that of its exact end. Samples stay contiguous and neither stream drifts
 * from its true time however long the encode runs. All in 64 bits.
 */
#ifndef VANTROPEU_FEED_MEDIA_TIMELINE_H
#define VANTROPEU_FEED_MEDIA_TIMELINE_H

#include <cmath>
#include <cstdint>

namespace feed {

struct SampleTimes {
    std::int64_t start_ms;
    std::int64_t end_ms;
};

// A rate whose frame duration is a positive, finite number of milliseconds
// that a signed 32-bit value can hold.
inline bool IsUsableFrameRate(float fps) {
    return std::isfinite(fps) && fps > 0.0f && 1000.0 / static_cast<double>(fps) <= 2147483647.0;
}

// Exact time, in milliseconds, after `frames` frames at `fps` from `segment_start_ms`.
// The product is formed before the division so that whole results stay whole.
inline double VideoExactMs(double segment_start_ms, std::int64_t frames, float fps) {
    return segment_start_ms + static_cast<double>(frames) * 1000.0 / static_cast<double>(fps);
}

inline std::int64_t FloorMs(double exact_ms) { return static_cast<std::int64_t>(std::floor(exact_ms)); }

// The frame that follows `frames` frames of the segment.
inline SampleTimes VideoFrameTimes(double segment_start_ms, std::int64_t frames, float fps) {
    return {FloorMs(VideoExactMs(segment_start_ms, frames, fps)),
            FloorMs(VideoExactMs(segment_start_ms, frames + 1, fps))};
}

// Whole milliseconds of `bytes` of PCM at `bytes_per_second`, cut toward zero.
inline std::int64_t AudioMs(std::int64_t bytes, std::int64_t bytes_per_second) {
    return bytes * 1000 / bytes_per_second;
}

// The block of `block_bytes` that follows `bytes_sent` bytes.
inline SampleTimes AudioBlockTimes(std::int64_t bytes_sent, std::int64_t block_bytes, std::int64_t bytes_per_second) {
    return {AudioMs(bytes_sent, bytes_per_second), AudioMs(bytes_sent + block_bytes, bytes_per_second)};
}

// End-of-stream samples span this long from their stream's end time.
constexpr std::int64_t kEndOfStreamSpanMs = 50;

}  // namespace feed

#endif
