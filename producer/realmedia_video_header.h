/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The VIDO block that opens a RealVideo stream's type-specific data, as
 * FFmpeg's rmdec (ff_rm_read_mdpr_codecdata) and GStreamer's rmdemux read
 * it: its size, "VIDO", the codec's four-character code, width, height,
 * whole frames per second, a zero word, the frame rate in 16.16 fixed
 * point, then the codec's two words (which readers hand the decoder as its
 * extradata). Shared by the RealVideo rows of the codec table.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_VIDEO_HEADER_H
#define VANTROPEU_PRODUCER_REALMEDIA_VIDEO_HEADER_H

#include <cstdint>
#include <vector>

#include "realmedia_chunks.h"

namespace encsession::realmedia {

// The block's size: its fixed fields and the codec's two words.
constexpr std::uint32_t kVideoHeaderBytes = 34;

void AppendVideoHeader(std::vector<std::uint8_t>& out, const StreamProperties& stream, const char* four_cc,
                       std::uint32_t sub_format, std::uint32_t format);

}  // namespace encsession::realmedia

#endif
