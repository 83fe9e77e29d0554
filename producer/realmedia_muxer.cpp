/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "realmedia_muxer.h"

#include <algorithm>
#include <cerrno>
#include <limits>

extern "C" {
#include <libavutil/error.h>
}

#include "realmedia_codecs.h"
#include "realmedia_slices.h"
#include "sdk_log.h"

namespace encsession {

namespace {

// An audio index entry at most this often: seeking lands within it.
constexpr std::int64_t kAudioIndexIntervalMs = 1000;
// Collected packets are written out early past this size (a fast encode
// collects much between two flushes), so that a write that fails (a full
// disk) loses no more than this.
constexpr std::size_t kMaxPendingBytes = 64u * 1024u;

// Saturates where a plain cast would wrap: -5 becomes 0, and 4294967296 becomes 4294967295.
std::uint32_t Clamp32(std::int64_t value) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// Keeps and logs only the first error. Write and Flush test error_ before they do anything, so one
// failed write stops all later ones, and they go on returning that same error.
int RealMediaMuxer::Fail(int error) {
    if (error_ >= 0) {
        error_ = error;
        sdk_log::Error("cannot write to " + sink_->name() + ": " + sdk_log::ErrorText(error));
    }
    return error_;
}

// The sink is kept by pointer, so it must outlive the muxer's use of it.
int RealMediaMuxer::Open(ByteSink& sink, const std::vector<realmedia::StreamProperties>& streams) {
    sink_ = &sink;
    streams_.clear();
    for (const realmedia::StreamProperties& properties : streams) {
        streams_.push_back(Stream{properties, {}, {}, {}});
    }
    // The header's size depends on the streams and not on their numbers, so measuring it with
    // nothing written yet gives the place of the first packet for good.
    pending_offset_ = static_cast<std::int64_t>(realmedia::HeaderBytes(Properties(0)).size());
    return WriteHeader(0);
}

realmedia::FileProperties RealMediaMuxer::Properties(std::uint32_t index_offset) const {
    realmedia::FileProperties file;
    file.packets = packets_;
    file.data_bytes = Clamp32(static_cast<std::int64_t>(data_bytes_));
    file.index_offset = index_offset;
    for (const Stream& stream : streams_) {
        realmedia::StreamProperties properties = stream.properties;
        const Totals& totals = stream.totals;
        // Bytes over milliseconds to bits a second: 8 bits times 1000 ms. 50000 bytes in 2000 ms
        // give 50000 * 8000 / 2000 = 200000.
        const std::uint32_t avg_bit_rate =
            totals.end_ms > 0 ? Clamp32(static_cast<std::int64_t>(totals.payload_bytes * 8000 /
                                                                  static_cast<std::uint64_t>(totals.end_ms)))
                              : 0;
        properties.avg_bit_rate = avg_bit_rate;
        properties.max_bit_rate = std::max<std::uint32_t>(avg_bit_rate, Clamp32(properties.coded_bit_rate));
        properties.max_packet_bytes = totals.max_payload_bytes;
        properties.avg_packet_bytes =
            totals.packets > 0 ? static_cast<std::uint32_t>(totals.payload_bytes / totals.packets) : 0;
        properties.duration_ms = Clamp32(totals.end_ms);
        file.streams.push_back(properties);
    }
    return file;
}

int RealMediaMuxer::WriteHeader(std::uint32_t index_offset) {
    const std::vector<std::uint8_t> header = realmedia::HeaderBytes(Properties(index_offset));
    const int error = sink_->WriteAt(0, header.data(), header.size());
    return error < 0 ? Fail(error) : 0;
}

// The least frame is 256 - 12 - 7 = 237 bytes, so one of 100 bytes gets 137 of padding. The result
// is either the caller's frame or padded_, which the next short key frame overwrites.
const std::vector<std::uint8_t>& RealMediaMuxer::PaddedKeyFrame(const std::vector<std::uint8_t>& frame) {
    constexpr std::size_t kMinFrameBytes =
        realmedia::kMinKeyFramePacketBytes - realmedia::kPacketHeaderBytes - realmedia::VideoPartHeaderBytes(0);
    if (frame.size() >= kMinFrameBytes) {
        return frame;
    }
    padded_ = frame;
    padded_.resize(kMinFrameBytes, realmedia::kVideoPaddingByte);
    return padded_;
}

// Every check that can refuse a packet comes before the totals, the index or pending_ change. A
// refused packet thus leaves no trace and does not set error_, so the next one can still be
// written.
int RealMediaMuxer::Write(const TimedPacket& packet) {
    if (error_ < 0) {
        return error_;
    }
    if (!is_open() || packet.stream < 0 || static_cast<std::size_t>(packet.stream) >= streams_.size()) {
        return AVERROR(EINVAL);
    }
    Stream& stream = streams_[static_cast<std::size_t>(packet.stream)];
    Totals& totals = stream.totals;
    // How the codec's frames are packed; only a video stream's key frames
    // are indexed each, the others once a second. A frame of slices is
    // written a slice a part, each from its offset in the table.
    const realmedia::Packetization packetization = realmedia::CodecOf(stream.properties).packetization;
    const bool sliced = packetization == realmedia::Packetization::kVideoSliceParts;
    const bool parts = sliced || packetization == realmedia::Packetization::kVideoFrameParts;
    const bool video = stream.properties.video;
    realmedia::Slices slices;
    if (sliced && !realmedia::ReadSlicedFrame(packet.data, &slices)) {
        sdk_log::Error("a video frame of " + std::to_string(packet.data.size()) + " bytes has no table of its slices");
        return AVERROR(EINVAL);
    }
    const std::vector<std::uint8_t>& frame = sliced ? slices.bytes : packet.data;
    // Padding comes before the split, so the part headers state the padded size and the padding is
    // counted in the parts.
    const std::vector<std::uint8_t>& data = parts && packet.key ? PaddedKeyFrame(frame) : frame;
    const std::size_t frame_bytes = data.size();
    std::vector<realmedia::VideoPart> frame_parts;
    if (sliced) {
        frame_parts = realmedia::SliceParts(slices.offsets, frame_bytes);
    } else if (parts) {
        for (std::size_t index = 0; index < realmedia::VideoPartCount(frame_bytes); ++index) {
            frame_parts.push_back(realmedia::VideoFramePart(frame_bytes, index));
        }
    }
    const bool oversized_part =
        std::any_of(frame_parts.begin(), frame_parts.end(),
                    [](const realmedia::VideoPart& part) { return part.bytes > realmedia::kMaxVideoPartBytes; });
    const std::size_t packets = parts ? frame_parts.size() : 1;
    // For frames cut by size the limit is 127 parts of 65512 bytes, 8320024 in all; one byte more
    // makes a 128th part. A slice is not cut further, so its own size has to be checked too.
    if (parts ? packets > realmedia::kMaxVideoParts || oversized_part : frame_bytes > realmedia::kMaxPayloadBytes) {
        sdk_log::Error("a " + std::string(parts ? "video frame" : "packet") + " of " + std::to_string(frame_bytes) +
                       " bytes does not fit the file");
        return AVERROR(EINVAL);
    }
    // Times never go back within a stream.
    const std::int64_t time_ms = std::max<std::int64_t>(packet.time_ms, totals.last_time_ms);
    // A packet at 990 ms after one at 1000 ms is stamped 1000, and a time below zero is stamped 0.
    const std::uint32_t time_field = Clamp32(std::max<std::int64_t>(time_ms, 0));
    // Taken before anything is appended, so the index entry points at the header of the frame's
    // first packet. pending_ begins at pending_offset_ in the file, hence the sum.
    const std::int64_t offset = pending_offset_ + static_cast<std::int64_t>(pending_.size());
    // For audio packets of 32 ms starting at 0, the entries fall at 0 and then at 1024, the first
    // time at or past 1000.
    const bool indexed =
        video ? packet.key : totals.index_entries == 0 || time_ms >= totals.last_indexed_ms + kAudioIndexIntervalMs;
    if (indexed) {
        stream.index.push_back({time_field, Clamp32(offset), packets_});
        totals.index_entries = stream.index.size();
        totals.last_indexed_ms = time_ms;
    }
    for (std::size_t index = 0; index < packets; ++index) {
        std::size_t payload_bytes = frame_bytes;
        if (parts) {
            const realmedia::VideoPart& part = frame_parts[index];
            payload_bytes = realmedia::VideoPartHeaderBytes(frame_bytes) + part.bytes;
            realmedia::AppendPacketHeader(pending_, packet.stream, time_field, packet.key, payload_bytes);
            // All parts of a frame carry the same frame number, which is why totals.frames goes up
            // only after the loop.
            realmedia::AppendVideoPartHeader(pending_, frame_bytes, part, packet.key, totals.frames);
            const auto first = data.begin() + static_cast<std::ptrdiff_t>(part.offset);
            pending_.insert(pending_.end(), first, first + static_cast<std::ptrdiff_t>(part.bytes));
        } else {
            realmedia::AppendPacketHeader(pending_, packet.stream, time_field, packet.key, payload_bytes);
            realmedia::AppendSwappedWords(pending_, data.data(), frame_bytes);
        }
        // The DATA chunk's size counts the packet headers, while the stream's payload totals leave
        // them out.
        const std::uint32_t bytes = static_cast<std::uint32_t>(realmedia::kPacketHeaderBytes + payload_bytes);
        ++totals.packets;
        totals.payload_bytes += payload_bytes;
        totals.max_payload_bytes = std::max(totals.max_payload_bytes, static_cast<std::uint32_t>(payload_bytes));
        ++packets_;
        data_bytes_ += bytes;
    }
    ++totals.frames;
    totals.last_time_ms = time_ms;
    totals.end_ms = std::max(totals.end_ms, packet.end_ms);
    return pending_.size() > kMaxPendingBytes ? Flush() : 0;
}

// With nothing pending it still rewrites the index and the header in place.
int RealMediaMuxer::Flush() {
    if (error_ < 0 || !is_open()) {
        return error_;
    }
    // The packets, then the index of everything so far right after them,
    // over the index of the last flush: a killed recording keeps an index
    // true to what it holds, and so seeks as a finished one does.
    const std::size_t packet_bytes = pending_.size();
    // Worked out before the index is appended to the same buffer, since the buffer's size then no
    // longer tells where the packets end.
    const std::int64_t index_offset = pending_offset_ + static_cast<std::int64_t>(packet_bytes);
    AppendIndex(pending_, index_offset);
    const int error = sink_->WriteAt(pending_offset_, pending_.data(), pending_.size());
    pending_.clear();
    if (error < 0) {
        // Back to what the file held at the last flush, index and header.
        for (Stream& stream : streams_) {
            // The index only grows at its end, so cutting it to the flushed count restores it
            // exactly.
            stream.totals = stream.flushed;
            stream.index.resize(stream.flushed.index_entries);
        }
        packets_ = flushed_packets_;
        data_bytes_ = flushed_data_bytes_;
        std::vector<std::uint8_t> index;
        AppendIndex(index, pending_offset_);
        // The failed write may have spoilt the old index, which lay at pending_offset_. The tail
        // is cut off there and the index built again from the restored entries; if that fails too,
        // the header states 0 as the index's offset.
        const bool indexed =
            sink_->Truncate(pending_offset_) >= 0 && sink_->WriteAt(pending_offset_, index.data(), index.size()) >= 0;
        WriteHeader(indexed ? Clamp32(pending_offset_) : 0);
        return Fail(error);
    }
    // Moves past the packets but not the index. With packets from 1000 to 6000 the index lies at
    // 6000, and the next flush puts its packets there, over it.
    pending_offset_ = index_offset;
    for (Stream& stream : streams_) {
        // The state a later failed flush goes back to, taken only once the packets and index are
        // written.
        stream.flushed = stream.totals;
    }
    flushed_packets_ = packets_;
    flushed_data_bytes_ = data_bytes_;
    // The header goes last, when the index it points at is in the file.
    return WriteHeader(Clamp32(index_offset));
}

void RealMediaMuxer::AppendIndex(std::vector<std::uint8_t>& out, std::int64_t offset) const {
    std::int64_t end_ms = 0;
    for (const Stream& stream : streams_) {
        // The latest time of any stream, so that the last video key frame also covers audio that
        // runs on after it.
        end_ms = std::max(end_ms, stream.totals.last_time_ms);
    }
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        const Stream& stream = streams_[i];
        const std::vector<realmedia::IndexEntry> entries =
            stream.properties.video ? realmedia::SeekIndex(stream.index, Clamp32(end_ms)) : stream.index;
        // Moved past this chunk first, so it is where the next one starts. A chunk of 3 entries
        // takes 20 + 3 * 14 = 62 bytes.
        offset += static_cast<std::int64_t>(realmedia::IndexChunkBytes(entries.size()));
        const bool last = i + 1 == streams_.size();
        realmedia::AppendIndexChunk(out, static_cast<int>(i), entries, last ? 0 : Clamp32(offset));
    }
}

int RealMediaMuxer::Finish() {
    if (!is_open()) {
        return error_;
    }
    // After a failed write the file already ends as its last flush left it.
    Flush();
    // The sink is closed even after a failed write, and the first write error is returned ahead of
    // the result of closing.
    const int closed = sink_->Close();
    return error_ < 0 ? error_ : closed;
}

}  // namespace encsession
