/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "realmedia_chunks.h"

#include <algorithm>
#include <string_view>

#include "realmedia_bytes.h"
#include "realmedia_codecs.h"

namespace encsession::realmedia {

namespace {

constexpr std::string_view kVideoDescription = "The Video Stream";
constexpr std::string_view kVideoMime = "video/x-pn-realvideo";
constexpr std::string_view kAudioDescription = "The Audio Stream";
constexpr std::string_view kAudioMime = "audio/x-pn-realaudio";
constexpr std::uint32_t kChunkHeaderBytes = 10;
constexpr std::uint32_t kPropBytes = kChunkHeaderBytes + 40;
constexpr std::uint32_t kContBytes = kChunkHeaderBytes + 4 * 2;  // four empty texts
constexpr std::uint32_t kDataHeaderBytes = kChunkHeaderBytes + 8;
constexpr std::uint32_t kIndexHeaderBytes = kChunkHeaderBytes + 10;
// PROP flags: the file may be saved, and played back without loss.
constexpr std::uint16_t kFlagSaveAllowed = 1;
constexpr std::uint16_t kFlagPerfectPlay = 2;
// Packet flag of a key frame.
constexpr std::uint8_t kPacketKeyFrame = 2;
// The packet-group byte before the flags. Readers that find packets by
// scanning the bytes for a header, as FFmpeg's rmdec does when it seeks,
// take any four bytes 00 00 x y as the start of a packet of x y bytes, and
// skip that much; a group byte of 0 with the flags and the frame header
// after them (00 00 81 01) made such a false start of every packet that is
// not a key frame, and a seek starting in it skipped 33 kB. rmdec reads
// groups 0 to 3 as the packet's own stream, GStreamer's rmdemux ignores
// the byte.
constexpr std::uint8_t kPacketGroup = 2;
std::uint32_t MdprBytes(const StreamProperties& stream) {
    const std::string_view description = stream.video ? kVideoDescription : kAudioDescription;
    const std::string_view mime = stream.video ? kVideoMime : kAudioMime;
    return kChunkHeaderBytes + 2 + 7 * 4 + 1 + static_cast<std::uint32_t>(description.size()) + 1 +
           static_cast<std::uint32_t>(mime.size()) + 4 + CodecOf(stream).stream_header_bytes;
}

void PutMdpr(std::vector<std::uint8_t>& bytes, int number, const StreamProperties& stream) {
    Bytes out(bytes);
    out.ChunkHeader("MDPR", MdprBytes(stream));
    out.U16(static_cast<std::uint32_t>(number));
    out.U32(stream.max_bit_rate);
    out.U32(stream.avg_bit_rate);
    out.U32(stream.max_packet_bytes);
    out.U32(stream.avg_packet_bytes);
    out.U32(0);  // start time
    out.U32(0);  // preroll
    out.U32(stream.duration_ms);
    out.Text8(stream.video ? kVideoDescription : kAudioDescription);
    out.Text8(stream.video ? kVideoMime : kAudioMime);
    out.U32(CodecOf(stream).stream_header_bytes);
    CodecOf(stream).put_stream_header(bytes, stream);
}

}  // namespace

std::vector<std::uint8_t> HeaderBytes(const FileProperties& file) {
    std::uint32_t header_bytes = 18 + kPropBytes + kContBytes + kDataHeaderBytes;
    std::uint32_t max_bit_rate = 0;
    std::uint32_t avg_bit_rate = 0;
    std::uint32_t max_packet = 0;
    std::uint32_t duration = 0;
    for (const StreamProperties& stream : file.streams) {
        header_bytes += MdprBytes(stream);
        max_bit_rate += stream.max_bit_rate;
        avg_bit_rate += stream.avg_bit_rate;
        max_packet = std::max(max_packet, stream.max_packet_bytes);
        duration = std::max(duration, stream.duration_ms);
    }
    const std::uint32_t data_offset = header_bytes - kDataHeaderBytes;
    const std::uint32_t payload_bytes =
        file.data_bytes - std::min<std::uint32_t>(file.data_bytes, file.packets * kPacketHeaderBytes);
    const std::uint32_t streams = static_cast<std::uint32_t>(file.streams.size());

    std::vector<std::uint8_t> bytes;
    bytes.reserve(header_bytes);
    Bytes out(bytes);
    out.ChunkHeader(".RMF", 18);
    out.U32(0);                // file version
    out.U32(3 + 2 * streams);  // PROP, CONT, DATA, an MDPR and an INDX per stream

    out.ChunkHeader("PROP", kPropBytes);
    out.U32(max_bit_rate);
    out.U32(avg_bit_rate);
    out.U32(max_packet);
    out.U32(file.packets > 0 ? payload_bytes / file.packets : 0);
    out.U32(file.packets);
    out.U32(duration);
    out.U32(0);  // preroll
    out.U32(file.index_offset);
    out.U32(data_offset);
    out.U16(streams);
    out.U16(kFlagSaveAllowed | kFlagPerfectPlay);

    out.ChunkHeader("CONT", kContBytes);
    for (int text = 0; text < 4; ++text) {
        out.U16(0);
    }
    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        PutMdpr(bytes, static_cast<int>(i), file.streams[i]);
    }

    out.ChunkHeader("DATA", kDataHeaderBytes + file.data_bytes);
    out.U32(file.packets);
    out.U32(0);  // no further DATA chunk
    return bytes;
}

void AppendPacketHeader(std::vector<std::uint8_t>& out, int stream, std::uint32_t time_ms, bool key,
                        std::size_t payload_bytes) {
    Bytes bytes(out);
    bytes.U16(0);  // version
    bytes.U16(static_cast<std::uint32_t>(kPacketHeaderBytes + payload_bytes));
    bytes.U16(static_cast<std::uint32_t>(stream));
    bytes.U32(time_ms);
    bytes.U8(kPacketGroup);
    bytes.U8(key ? kPacketKeyFrame : 0);
}

std::size_t VideoPartCount(std::size_t frame_bytes) {
    return std::max<std::size_t>(1, (frame_bytes + kMaxVideoPartBytes - 1) / kMaxVideoPartBytes);
}

VideoPart VideoFramePart(std::size_t frame_bytes, std::size_t index) {
    VideoPart part;
    part.index = index;
    part.count = VideoPartCount(frame_bytes);
    part.offset = index * kMaxVideoPartBytes;
    part.bytes = std::min(kMaxVideoPartBytes, frame_bytes - std::min(frame_bytes, part.offset));
    return part;
}

void AppendVideoPartHeader(std::vector<std::uint8_t>& out, std::size_t frame_bytes, const VideoPart& part, bool key,
                           std::uint32_t frame_number) {
    Bytes bytes(out);
    const bool last = part.index + 1 == part.count;
    // Whether this is the frame's last part, and (in 6 bits) half the
    // number of parts, from which readers size the table of parts they
    // hand the decoder (twice it and one; at least 3).
    const std::uint32_t halved_count = static_cast<std::uint32_t>(std::max<std::size_t>(1, part.count / 2));
    bytes.U8((last ? 0x80 : 0x00) | halved_count);
    // The part's number from 1, with the top bit set on key frames.
    bytes.U8(static_cast<std::uint32_t>(part.index + 1) | (key ? 0x80 : 0x00));
    // The frame's size, then where the part starts in it; the last part
    // gives its own size there instead, which is how readers know where it
    // ends. Each in 14 bits when the frame's size fits and in 30 otherwise.
    const std::uint32_t size = static_cast<std::uint32_t>(frame_bytes);
    const std::uint32_t where = static_cast<std::uint32_t>(last ? part.bytes : part.offset);
    if (frame_bytes >= 0x4000) {
        bytes.U32(size);
        bytes.U32(where);
    } else {
        bytes.U16(0x4000 | size);
        bytes.U16(0x4000 | where);
    }
    bytes.U8(frame_number & 0xff);
}

void AppendSwappedWords(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size) {
    const std::size_t start = out.size();
    out.resize(start + size);
    std::uint8_t* swapped = out.data() + start;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
        swapped[i] = data[i + 1];
        swapped[i + 1] = data[i];
    }
    if (i < size) {
        swapped[i] = data[i];
    }
}

std::vector<IndexEntry> SeekIndex(const std::vector<IndexEntry>& key_frames, std::uint32_t end_ms) {
    std::vector<IndexEntry> entries;
    entries.reserve(2 * key_frames.size());
    for (std::size_t i = 0; i < key_frames.size(); ++i) {
        const IndexEntry& key = key_frames[i];
        entries.push_back(key);
        const std::uint32_t covered_ms = i + 1 < key_frames.size() ? key_frames[i + 1].time_ms - 1 : end_ms;
        if (covered_ms > key.time_ms) {
            entries.push_back({covered_ms, key.offset, key.packet_number});
        }
    }
    return entries;
}

StreamProperties VideoStreamProperties(const CodecRow& codec, int coded_bit_rate, int width, int height,
                                       int frame_rate_num, int frame_rate_den) {
    StreamProperties properties;
    properties.video = true;
    properties.codec = &codec;
    properties.coded_bit_rate = coded_bit_rate;
    properties.width = width;
    properties.height = height;
    properties.frame_rate_num = frame_rate_num;
    properties.frame_rate_den = frame_rate_den;
    return properties;
}

std::size_t IndexChunkBytes(std::size_t entries) { return kIndexHeaderBytes + entries * kIndexEntryBytes; }

void AppendIndexChunk(std::vector<std::uint8_t>& out, int stream, const std::vector<IndexEntry>& entries,
                      std::uint32_t next_offset) {
    Bytes bytes(out);
    bytes.ChunkHeader("INDX", static_cast<std::uint32_t>(IndexChunkBytes(entries.size())));
    bytes.U32(static_cast<std::uint32_t>(entries.size()));
    bytes.U16(static_cast<std::uint32_t>(stream));
    bytes.U32(next_offset);
    for (const IndexEntry& entry : entries) {
        bytes.U16(0);  // version
        bytes.U32(entry.time_ms);
        bytes.U32(entry.offset);
        bytes.U32(entry.packet_number);
    }
}

}  // namespace encsession::realmedia
