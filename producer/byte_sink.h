/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Where a muxer's bytes go: written at an offset (appended at the end, or
 * rewritten in place, as a container's header is at each flush), cut back
 * to a size, closed. The file an encode writes is one (output_file.h); the
 * tests hold a file's bytes in memory with another.
 *
 * Every operation returns 0 or a negative FFmpeg error (AVERROR of errno).
 */
#ifndef VANTROPEU_PRODUCER_BYTE_SINK_H
#define VANTROPEU_PRODUCER_BYTE_SINK_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace encsession {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Writes every byte at offset, inside what the sink holds or at its end.
    virtual int WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t size) = 0;
    // Cuts what the sink holds to size bytes.
    virtual int Truncate(std::int64_t size) = 0;
    // Ends the writing; nothing is written after it.
    virtual int Close() = 0;
    virtual bool is_open() const = 0;
    // What the sink is, for messages: a file's name.
    virtual const std::string& name() const = 0;
};

}  // namespace encsession

#endif
