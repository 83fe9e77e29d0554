/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The RealMedia container's chunks as bytes, all numbers big-endian:
 *
 *   .RMF   file header: chunk count
 *   PROP   the file's properties: bit rates, packet sizes, packet count,
 *          duration, the offsets of the first INDX and of DATA, flags
 *   CONT   title, author, copyright, comment (left empty)
 *   MDPR   one per stream: its number, bit rates, packet sizes, duration,
 *          description, MIME type and the type-specific data, which its
 *          codec's row writes (realmedia_codecs.h)
 *   DATA   packet count, then the packets: a 12-byte header (stream
 *          number, time in ms, key flag) and the payload. A video frame
 *          that does not fit one packet is split over several in a row,
 *          its parts, each with the same time and key flag; a part's
 *          payload starts with a header that says which part of which
 *          frame it holds (the layout FFmpeg's rmdec and GStreamer's
 *          rmdemux reassemble frames by)
 *   INDX   one per stream: entries of time, file offset and packet number
 *
 * The header (.RMF to the DATA chunk's own header) has the same size
 * whatever its numbers say, so that it can be rewritten in place.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_CHUNKS_H
#define VANTROPEU_PRODUCER_REALMEDIA_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace encsession::realmedia {

struct CodecRow;

// A packet's 12-byte header, and the most a payload may hold.
constexpr std::size_t kPacketHeaderBytes = 12;
constexpr std::size_t kMaxPayloadBytes = 65535 - kPacketHeaderBytes;
constexpr std::size_t kIndexEntryBytes = 14;

// What one stream's MDPR states.
struct StreamProperties {
    bool video = false;
    // Its codec's row; null: the first of the stream's kind.
    const CodecRow* codec = nullptr;
    std::uint32_t max_bit_rate = 0;
    std::uint32_t avg_bit_rate = 0;
    std::uint32_t max_packet_bytes = 0;
    std::uint32_t avg_packet_bytes = 0;
    std::uint32_t duration_ms = 0;
    // Video.
    int width = 0;
    int height = 0;
    int frame_rate_num = 0;
    int frame_rate_den = 1;
    // Audio.
    int sample_rate = 0;
    int channels = 0;
    int coded_bit_rate = 0;  // the encoder's rate, for the frame size it states
    int frame_samples = 0;
};

// A video stream's fixed properties, as its encoder states them.
StreamProperties VideoStreamProperties(const CodecRow& codec, int coded_bit_rate, int width, int height,
                                       int frame_rate_num, int frame_rate_den);

// What the whole header states.
struct FileProperties {
    std::vector<StreamProperties> streams;  // stream numbers are the indexes
    std::uint32_t packets = 0;
    std::uint32_t data_bytes = 0;  // the packets' bytes, headers included
    std::uint32_t index_offset = 0;
};

struct IndexEntry {
    std::uint32_t time_ms = 0;
    std::uint32_t offset = 0;  // of the packet's header, from the start of the file
    std::uint32_t packet_number = 0;
};

// The header, .RMF up to and including the DATA chunk's header.
std::vector<std::uint8_t> HeaderBytes(const FileProperties& file);

// Appends a packet's header for a payload of payload_bytes.
void AppendPacketHeader(std::vector<std::uint8_t>& out, int stream, std::uint32_t time_ms, bool key,
                        std::size_t payload_bytes);

// The most of a video frame one packet holds, after the part's header,
// and the most parts a frame is split into: readers number the parts of a
// frame in 7 bits and count them (halved) in 6.
constexpr std::size_t kMaxVideoPartHeaderBytes = 11;
constexpr std::size_t kMaxVideoPartBytes = kMaxPayloadBytes - kMaxVideoPartHeaderBytes;
constexpr std::size_t kMaxVideoParts = 127;

// The least bytes a key frame's packet holds. A reader that seeks by
// scanning bytes for a packet header, as FFmpeg's rmdec does, starts one
// byte into the key frame before the time asked; in a packet under 256
// bytes the header's version and length read there as a false header of
// a whole 64 kB, which it skips, past the next key frame. The frame is
// padded with 0xff bytes, which RV20 decoders leave alone after the
// picture (and which never read as a header).
constexpr std::size_t kMinKeyFramePacketBytes = 256;
constexpr std::uint8_t kVideoPaddingByte = 0xff;

// How many packets a video frame of frame_bytes is split into: one while
// it fits, else parts of kMaxVideoPartBytes and a last one with the rest.
std::size_t VideoPartCount(std::size_t frame_bytes);

// Where a part lies in its frame.
struct VideoPart {
    std::size_t index = 0;  // from 0
    std::size_t count = 1;  // the frame's parts
    std::size_t offset = 0;
    std::size_t bytes = 0;
};
VideoPart VideoFramePart(std::size_t frame_bytes, std::size_t index);

// The header that precedes a part of an RV20 frame of frame_bytes in its
// packet, appended; frame_number counts the stream's frames.
void AppendVideoPartHeader(std::vector<std::uint8_t>& out, std::size_t frame_bytes, const VideoPart& part, bool key,
                           std::uint32_t frame_number);
constexpr std::size_t VideoPartHeaderBytes(std::size_t frame_bytes) { return frame_bytes >= 0x4000 ? 11 : 7; }

// AC-3 frames are stored with the bytes of each 16-bit word swapped.
void AppendSwappedWords(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size);

// A video stream's index entries from its key frames (in order) and the
// time the file holds up to: each key frame, and again under the last
// millisecond before the next one (and under end_ms after the last), both
// at the key frame's place. An entry says where to start reading for its
// time; with one on either side of every time, libavformat's seek takes
// the key frame before from the index alone. Without the second, its
// binary search reads timestamps from places between two key frames, and
// its resync takes any four bytes 00 00 X Y for a packet header and skips
// XY bytes unread (zero-rich AC-3, or a packet's own millisecond stamp
// under 65536, reads so): past the last key frame there is no other to
// find, and the seek fails.
std::vector<IndexEntry> SeekIndex(const std::vector<IndexEntry>& key_frames, std::uint32_t end_ms);

// One stream's INDX chunk; next_offset is where the next INDX starts, 0
// for the last.
void AppendIndexChunk(std::vector<std::uint8_t>& out, int stream, const std::vector<IndexEntry>& entries,
                      std::uint32_t next_offset);
std::size_t IndexChunkBytes(std::size_t entries);

}  // namespace encsession::realmedia

#endif
