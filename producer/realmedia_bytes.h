/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Big-endian numbers, four-character codes and length-prefixed texts
 * appended to a RealMedia file's bytes, for the chunks and for each
 * codec's type-specific data.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_BYTES_H
#define VANTROPEU_PRODUCER_REALMEDIA_BYTES_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace encsession::realmedia {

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

}  // namespace encsession::realmedia

#endif
