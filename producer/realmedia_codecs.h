/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The codecs a RealMedia file of ours holds, one row each, as a muxer's
 * table of codec tags does: the codec's name, its four-character code, the
 * size and the bytes of its stream header (the MDPR's type-specific data),
 * how its frames are cut into packets, and the audiences it serves. Each
 * row is defined in its codec's own file (rv20_format.cpp,
 * rv40_format.cpp, ac3_format.cpp); adding a codec is adding a file and a row.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_CODECS_H
#define VANTROPEU_PRODUCER_REALMEDIA_CODECS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "audience_catalog.h"
#include "realmedia_chunks.h"

namespace encsession::realmedia {

// How a coded frame becomes packets.
enum class Packetization {
    // A video frame in parts of at most kMaxVideoPartBytes, each after a
    // part header (realmedia_chunks.h); key frames padded to the least a
    // key frame's packet holds.
    kVideoFrameParts,
    // A video frame of slices with their table (realmedia_slices.h), each
    // slice in a part of its own of at most kMaxVideoPartBytes; key frames
    // padded as above.
    kVideoSliceParts,
    // One frame a packet, the bytes of each 16-bit word swapped (AC-3).
    kSwappedWords,
};

struct CodecRow {
    const char* name;  // the codec's short name, as audiences state it: "rv20"
    const char* four_cc;
    bool video;
    // The type-specific data: its size (fixed, so that the header can be
    // rewritten in place) and its bytes for a stream.
    std::uint32_t stream_header_bytes;
    void (*put_stream_header)(std::vector<std::uint8_t>& out, const StreamProperties& stream);
    Packetization packetization;
    // Whether the codec codes the streams of an audience.
    bool (*serves)(const audience_catalog::AudienceDefinition& audience);
};

// The rows, each in its codec's file.
extern const CodecRow kRv20Codec;
extern const CodecRow kRv40Codec;
extern const CodecRow kAc3Codec;

// Every row, video codecs in the order they are preferred.
const std::vector<const CodecRow*>& CodecTable();

// The row named, or null.
const CodecRow* CodecNamed(std::string_view name);

// The first video (or audio) codec that serves an audience, or null.
const CodecRow* CodecFor(const audience_catalog::AudienceDefinition& audience, bool video);

// A stream's codec: the one it names, else the first of its kind.
const CodecRow& CodecOf(const StreamProperties& stream);

}  // namespace encsession::realmedia

#endif
