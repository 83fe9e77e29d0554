/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Writes a bitstream most significant bit first, as the decoder reads it.
 */
#ifndef VANTROPEU_PRODUCER_RV40_BIT_WRITER_H
#define VANTROPEU_PRODUCER_RV40_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace rv40 {

// A code word: its bits in the low `length` bits of `bits`.
struct Code {
    std::uint32_t bits = 0;
    int length = 0;
};

class BitWriter {
public:
    BitWriter() = default;
    // A writer that only counts the bits written, for trial codings.
    static BitWriter Counter() {
        BitWriter counter;
        counter.keeps_bytes_ = false;
        return counter;
    }

    void Put(std::uint32_t value, int count);
    void PutBit(bool bit) { Put(bit ? 1u : 0u, 1); }
    void Put(const Code& code) { Put(code.bits, code.length); }
    // Interleaved exponential Golomb codes: each bit of value + 1 after its
    // leading one, each preceded by a 0, then a 1. Signed values map 1, -1,
    // 2, -2 ... to 1, 2, 3, 4 ...
    void PutInterleavedUnsigned(std::uint32_t value);
    void PutInterleavedSigned(int value);
    // Fills the last byte with zero bits.
    void AlignToByte();

    std::int64_t bit_count() const { return bit_count_; }
    // The bytes written, the last one completed with zero bits; none from
    // a counter.
    std::vector<std::uint8_t> Bytes() const;

private:
    bool keeps_bytes_ = true;
    std::int64_t bit_count_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t pending_ = 0;  // bits not yet in a whole byte, in the low pending_count_ bits
    int pending_count_ = 0;
};

}  // namespace rv40

#endif
