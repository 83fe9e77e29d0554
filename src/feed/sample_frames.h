/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Audio blocks joined into whole sample frames (one 16-bit sample for each
 * channel). A host may push a block whose byte count is no whole number of
 * frames; the bytes of the partial frame at its end are kept and put before
 * the next block's bytes, so that the SDK is only ever handed whole frames
 * and the channels never shift. What is still kept when the stream ends
 * makes no frame and is dropped. Used by the audio writer alone.
 */
#ifndef VANTROPEU_FEED_SAMPLE_FRAMES_H
#define VANTROPEU_FEED_SAMPLE_FRAMES_H

#include <cstdint>
#include <vector>

namespace feed {

class PartialFrame {
public:
    explicit PartialFrame(std::uint32_t frame_bytes) : frame_bytes_(frame_bytes) { kept_.reserve(frame_bytes); }

    std::uint32_t FrameBytes() const { return frame_bytes_; }
    // Bytes kept from the blocks so far, fewer than a frame.
    std::uint32_t KeptBytes() const { return static_cast<std::uint32_t>(kept_.size()); }
    // Bytes of the whole frames that the kept bytes and a block of
    // `block_bytes` make together.
    std::uint32_t WholeBytes(std::uint32_t block_bytes) const {
        const std::uint64_t joined = std::uint64_t{KeptBytes()} + block_bytes;
        return static_cast<std::uint32_t>(joined - joined % frame_bytes_);
    }
    // Writes those whole frames to `out`, the kept bytes first, and keeps
    // what is left of the block. `out` may be null when they make no frame.
    void Join(const unsigned char* block, std::uint32_t block_bytes, unsigned char* out);

private:
    std::uint32_t frame_bytes_;
    std::vector<unsigned char> kept_;
};

}  // namespace feed

#endif
