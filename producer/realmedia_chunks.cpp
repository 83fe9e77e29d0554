#include "realmedia_chunks.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace encsession::realmedia {

namespace {

constexpr std::string_view kVideoDescription = "The Video Stream";
constexpr std::string_view kVideoMime = "video/x-pn-realvideo";
constexpr std::string_view kAudioDescription = "The Audio Stream";
constexpr std::string_view kAudioMime = "audio/x-pn-realaudio";
constexpr std::uint32_t kVideoDataBytes = 34;
constexpr std::uint32_t kAudioDataBytes = 73;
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
// The RV20 codec's version word and the one before it, as RV20 decoders
// expect them.
constexpr std::uint32_t kRv20SubFormat = 0x00000008;
constexpr std::uint32_t kRv20Format = 0x20103001;

// Big-endian numbers, four-character codes and length-prefixed texts.
class Bytes {
public:
    explicit Bytes(std::vector<std::uint8_t>& out) : out_(out) {}
    void U8(std::uint32_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void U16(std::uint32_t value) {
        U8(value >> 8);
        U8(value);
    }
    void U32(std::uint32_t value) {
        U16(value >> 16);
        U16(value);
    }
    void Tag(std::string_view four) { out_.insert(out_.end(), four.begin(), four.end()); }
    void Text8(std::string_view text) {
        U8(static_cast<std::uint32_t>(text.size()));
        Tag(text);
    }
    void ChunkHeader(std::string_view four, std::uint32_t size) {
        Tag(four);
        U32(size);
        U16(0);  // version
    }

private:
    std::vector<std::uint8_t>& out_;
};

std::uint32_t MdprBytes(const StreamProperties& stream) {
    const std::string_view description = stream.video ? kVideoDescription : kAudioDescription;
    const std::string_view mime = stream.video ? kVideoMime : kAudioMime;
    return kChunkHeaderBytes + 2 + 7 * 4 + 1 + static_cast<std::uint32_t>(description.size()) + 1 +
           static_cast<std::uint32_t>(mime.size()) + 4 + (stream.video ? kVideoDataBytes : kAudioDataBytes);
}

// The frame rate as 16.16 fixed point, as readers take it.
std::uint32_t FixedPointRate(int num, int den) {
    if (num <= 0 || den <= 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::llround(static_cast<double>(num) * 65536.0 / den));
}

void PutVideoData(Bytes& out, const StreamProperties& stream) {
    const std::uint32_t fixed_rate = FixedPointRate(stream.frame_rate_num, stream.frame_rate_den);
    out.U32(kVideoDataBytes);
    out.Tag("VIDO");
    out.Tag("RV20");
    out.U16(static_cast<std::uint32_t>(stream.width));
    out.U16(static_cast<std::uint32_t>(stream.height));
    out.U16(fixed_rate >> 16);  // whole frames per second
    out.U32(0);
    out.U32(fixed_rate);
    out.U32(kRv20SubFormat);
    out.U32(kRv20Format);
}

// The AC-3 sample rate family code of the ".ra" block.
std::uint32_t SampleRateCode(int sample_rate) {
    switch (sample_rate) {
        case 48000:
        case 24000:
        case 12000:
            return 1;
        case 32000:
        case 16000:
        case 8000:
            return 3;
        default:
            return 2;  // 44100 and its family
    }
}

void PutAudioData(Bytes& out, const StreamProperties& stream) {
    const std::uint32_t frame_bytes =
        stream.sample_rate > 0 ? static_cast<std::uint32_t>(static_cast<std::int64_t>(stream.coded_bit_rate) *
                                                            stream.frame_samples / (8 * stream.sample_rate))
                               : 0;
    const std::uint32_t bytes_per_minute = static_cast<std::uint32_t>(stream.coded_bit_rate / 8 * 60);
    out.Tag(".ra\xfd");
    out.U16(4);  // version
    out.U16(0);
    out.Tag(".ra4");
    out.U32(0x01b53530);  // data size, unknown in advance
    out.U16(4);           // version again
    out.U32(0x39);        // header size
    out.U16(SampleRateCode(stream.sample_rate));
    out.U32(frame_bytes);
    out.U32(0x51540);
    out.U32(bytes_per_minute);
    out.U32(bytes_per_minute);
    out.U16(1);  // one frame per packet: no interleaving of frames
    out.U16(frame_bytes);
    out.U32(0);
    out.U16(static_cast<std::uint32_t>(stream.sample_rate));
    out.U32(16);  // bits per sample
    out.U16(static_cast<std::uint32_t>(stream.channels));
    out.Text8("Int0");  // frames not interleaved
    out.Text8("dnet");  // AC-3
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.U8(0);
}

void PutMdpr(Bytes& out, int number, const StreamProperties& stream) {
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
    out.U32(stream.video ? kVideoDataBytes : kAudioDataBytes);
    if (stream.video) {
        PutVideoData(out, stream);
    } else {
        PutAudioData(out, stream);
    }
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
        PutMdpr(out, static_cast<int>(i), file.streams[i]);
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
