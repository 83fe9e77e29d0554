/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "bit_writer.h"

namespace rv40 {

void BitWriter::Put(std::uint32_t value, int count) {
    if (count <= 0) return;
    bit_count_ += count;
    if (!keeps_bytes_) return;
    // The pending bits, then the low `count` bits of `value`: at most 39.
    const std::uint64_t low = count < 32 ? value & ((1u << count) - 1) : value;
    const std::uint64_t bits = (static_cast<std::uint64_t>(pending_) << count) | low;
    int left = pending_count_ + count;
    while (left >= 8) {
        left -= 8;
        bytes_.push_back(static_cast<std::uint8_t>(bits >> left));
    }
    pending_ = static_cast<std::uint32_t>(bits & ((1u << left) - 1));
    pending_count_ = left;
}

void BitWriter::PutInterleavedUnsigned(std::uint32_t value) {
    const std::uint64_t coded = static_cast<std::uint64_t>(value) + 1;
    int top = 63;
    while (!((coded >> top) & 1)) --top;
    // Each bit after the leading one as 0 and the bit, then the closing 1:
    // 2 x top + 1 bits, put at once where they fit a word.
    if (top <= 15) {
        std::uint32_t code = 0;
        for (int bit = top - 1; bit >= 0; --bit) code = (code << 2) | static_cast<std::uint32_t>((coded >> bit) & 1);
        Put((code << 1) | 1u, 2 * top + 1);
        return;
    }
    for (int bit = top - 1; bit >= 0; --bit) {
        PutBit(false);
        PutBit(((coded >> bit) & 1) != 0);
    }
    PutBit(true);
}

void BitWriter::PutInterleavedSigned(int value) {
    PutInterleavedUnsigned(value > 0 ? static_cast<std::uint32_t>(2 * value - 1)
                                     : static_cast<std::uint32_t>(-2 * value));
}

void BitWriter::AlignToByte() {
    if (pending_count_ > 0) Put(0, 8 - pending_count_);
}

std::vector<std::uint8_t> BitWriter::Bytes() const {
    std::vector<std::uint8_t> bytes = bytes_;
    if (pending_count_ > 0) bytes.push_back(static_cast<std::uint8_t>(pending_ << (8 - pending_count_)));
    return bytes;
}

}  // namespace rv40
