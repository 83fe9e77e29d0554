/*
 * Writes a RealMedia file (see realmedia_chunks.h) from encoded packets
 * given in the order they are to be stored.
 *
 * The file is valid at every moment: packets are collected in memory and
 * handed to the operating system at each Flush, and right after them the
 * header is rewritten in place with what the file then holds (packet
 * counts, sizes, bit rates, durations). A process killed at any moment
 * leaves a file whose header is true to its last flush.
 *
 * Every packet written is in the file: a stream that ends before the other
 * simply has no packets beyond its end. Finish closes the file with an
 * index: each stream gets its INDX chunk (video: every key frame; audio:
 * one entry a second), and the header its offset.
 *
 * A failed write leaves the file as it was at the last flush; later calls
 * return the same error, and Finish still completes the header.
 *
 * Not thread-safe; every operation returns 0 or a negative FFmpeg error.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_MUXER_H
#define VANTROPEU_PRODUCER_REALMEDIA_MUXER_H

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"
#include "packet_interleaver.h"
#include "realmedia_chunks.h"

namespace encsession {

class RealMediaMuxer {
public:
    // Streams by number: their fixed properties (kind, size, frame rate,
    // sample rate, channels, the encoder's bit rate).
    int Open(const std::string& filename, const std::vector<realmedia::StreamProperties>& streams);
    int Write(const TimedPacket& packet);
    int Flush();
    int Finish();

    bool is_open() const { return file_.is_open(); }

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
    realmedia::FileProperties Properties(std::uint32_t index_offset) const;
    int WriteHeader(std::uint32_t index_offset);
    int WriteIndex();
    int Fail(int error);

    OutputFile file_;
    std::string filename_;
    std::vector<Stream> streams_;
    std::uint32_t packets_ = 0;
    std::uint64_t data_bytes_ = 0;  // every packet's bytes, headers included
    std::uint32_t flushed_packets_ = 0;
    std::uint64_t flushed_data_bytes_ = 0;
    std::vector<std::uint8_t> pending_;  // packets not yet in the file
    std::int64_t pending_offset_ = 0;    // where they will go
    int error_ = 0;
};

}  // namespace encsession

#endif
