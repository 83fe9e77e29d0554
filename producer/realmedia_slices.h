/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A RealVideo frame of several slices as its decoder takes it: a byte
 * holding the slice count less one, then for each slice the little-endian
 * words 1 and the slice's offset in the frame, then the slices one after
 * another. That is what FFmpeg's rmdec (rm_assemble_video_frame) builds
 * from a frame's parts and what libavcodec's rv34 decoder reads
 * (get_slice_offset); our encoders hand such frames to the muxer, which
 * writes each slice as a part of its own so that readers rebuild the same
 * table.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_SLICES_H
#define VANTROPEU_PRODUCER_REALMEDIA_SLICES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "realmedia_chunks.h"

namespace encsession::realmedia {

// The most slices the table counts (in one byte).
constexpr std::size_t kMaxTableSlices = 256;

// The frame of `slices` (one after another) that begin at `offsets`: the
// first 0, each after the one before and within the slices' bytes.
std::vector<std::uint8_t> SlicedFrame(const std::vector<std::uint8_t>& slices,
                                      const std::vector<std::uint32_t>& offsets);

// A frame's table read back: the slices' bytes and where each begins;
// false where the table does not hold together.
struct Slices {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> offsets;
};
bool ReadSlicedFrame(const std::vector<std::uint8_t>& frame, Slices* slices);

// The parts a frame of frame_bytes is written in, one a slice (the last
// one to the end of the frame, padding included).
std::vector<VideoPart> SliceParts(const std::vector<std::uint32_t>& offsets, std::size_t frame_bytes);

}  // namespace encsession::realmedia

#endif
