/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "bit_writer.h"

namespace rv40 {

void BitWriter::Put(std::uint32_t value, int count) {
    for (int bit = count - 1; bit >= 0; --bit) {
        pending_ = (pending_ << 1) | ((value >> bit) & 1u);
        if (++pending_count_ == 8) {
            bytes_.push_back(static_cast<std::uint8_t>(pending_));
            pending_ = 0;
            pending_count_ = 0;
        }
    }
}

void BitWriter::PutInterleavedUnsigned(std::uint32_t value) {
    const std::uint64_t coded = static_cast<std::uint64_t>(value) + 1;
    int top = 63;
    while (!((coded >> top) & 1)) --top;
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
