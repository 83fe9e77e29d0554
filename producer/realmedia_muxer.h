/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Writes a RealMedia file (see realmedia_chunks.h) from encoded packets
 * given in the order they are to be stored, through a byte sink
 * (byte_sink.h): the encode's file, or memory in the tests.
 *
 * The file is valid at every moment: packets are collected in memory and
 * handed to the operating system at each Flush, followed by the index of
 * all packets so far (over the index of the flush before), and right after
 * them the header is rewritten in place with what the file then holds
 * (packet counts, sizes, bit rates, durations, the index's offset). A
 * process killed at any moment leaves a file whose header and index are
 * true to its last flush, which plays and seeks as a finished one.
 * The index has an INDX chunk per stream (video: every key frame and the
 * last time it serves, see SeekIndex; audio: one entry a second).
 *
 * Every packet written is in the file: a stream that ends before the other
 * simply has no packets beyond its end. Finish flushes the rest.
 *
 * A failed write leaves the file as it was at the last flush, index and
 * header; later calls return the same error.
 *
 * Not thread-safe; every operation returns 0 or a negative FFmpeg error.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_MUXER_H
#define VANTROPEU_PRODUCER_REALMEDIA_MUXER_H

#include <cstdint>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "packet_interleaver.h"
#include "realmedia_chunks.h"

namespace encsession {

class RealMediaMuxer {
public:
    // Streams by number: their fixed properties (kind, size, frame rate,
    // sample rate, channels, the encoder's bit rate). The sink is open and
    // empty, and outlives the muxer's writing; Finish closes it.
    int Open(ByteSink& sink, const std::vector<realmedia::StreamProperties>& streams);
    int Write(const TimedPacket& packet);
    int Flush();
    int Finish();

    bool is_open() const { return sink_ != nullptr && sink_->is_open(); }

private:
    // What a stream's packets so far amount to.
    struct Totals {
        std::uint32_t packets = 0;
        std::uint32_t frames = 0;  // a video frame may take several packets
        std::uint64_t payload_bytes = 0;
        std::uint32_t max_payload_bytes = 0;
        std::int64_t last_time_ms = 0;
        std::int64_t end_ms = 0;
        std::size_t index_entries = 0;
        std::int64_t last_indexed_ms = -1;
    };
    struct Stream {
        realmedia::StreamProperties properties;
        Totals totals;
        Totals flushed;  // as the file on disk holds them
        std::vector<realmedia::IndexEntry> index;
    };
    // The frame, or a copy padded to the least a key frame's packet holds.
    const std::vector<std::uint8_t>& PaddedKeyFrame(const std::vector<std::uint8_t>& frame);
    realmedia::FileProperties Properties(std::uint32_t index_offset) const;
    int WriteHeader(std::uint32_t index_offset);
    // The INDX chunks of every stream, for a place in the file.
    void AppendIndex(std::vector<std::uint8_t>& out, std::int64_t offset) const;
    int Fail(int error);

    ByteSink* sink_ = nullptr;
    std::vector<Stream> streams_;
    std::uint32_t packets_ = 0;
    std::uint64_t data_bytes_ = 0;  // every packet's bytes, headers included
    std::uint32_t flushed_packets_ = 0;
    std::uint64_t flushed_data_bytes_ = 0;
    std::vector<std::uint8_t> pending_;  // packets not yet in the file
    std::vector<std::uint8_t> padded_;   // the last key frame padded
    std::int64_t pending_offset_ = 0;    // where they will go
    int error_ = 0;
};

}  // namespace encsession

#endif
