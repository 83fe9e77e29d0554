/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "slice_header.h"

namespace rv40 {

namespace {

// libavcodec/rv40data.h: rv40_standard_widths, rv40_standard_heights. A
// size in neither is coded in escaped bytes of a quarter of it.
constexpr int kStandardWidths[7] = {160, 172, 240, 320, 352, 640, 704};
constexpr int kStandardHeights[11] = {120, 132, 144, 240, 288, 480, -1, -1, 180, 360, 576};

void WriteSizeBytes(BitWriter& writer, int size) {
    int quarters = size / 4;
    while (quarters >= 255) {
        writer.Put(255, 8);
        quarters -= 255;
    }
    writer.Put(static_cast<std::uint32_t>(quarters), 8);
}

void WriteWidth(BitWriter& writer, int width) {
    for (int index = 0; index < 7; ++index) {
        if (kStandardWidths[index] == width) return writer.Put(static_cast<std::uint32_t>(index), 3);
    }
    writer.Put(7, 3);
    WriteSizeBytes(writer, width);
}

// Heights 6 and 7 take one more bit: 180, 360; 576, or escaped bytes.
void WriteHeight(BitWriter& writer, int height) {
    for (int index = 0; index < 6; ++index) {
        if (kStandardHeights[index] == height) return writer.Put(static_cast<std::uint32_t>(index), 3);
    }
    for (int index = 8; index < 11; ++index) {
        if (kStandardHeights[index] != height) continue;
        writer.Put(index < 10 ? 6 : 7, 3);
        return writer.PutBit(index == 9);
    }
    writer.Put(7, 3);
    writer.PutBit(true);
    WriteSizeBytes(writer, height);
}

// libavcodec/rv34data.h: rv34_mb_max_sizes, rv34_mb_bits_sizes. The first
// macroblock's number takes more bits in larger pictures.
int MacroblockNumberBits(int macroblocks) {
    constexpr int kMaxMacroblocks[5] = {0x2F, 0x62, 0x18B, 0x62F, 0x18BF};
    constexpr int kBits[6] = {6, 7, 9, 11, 13, 14};
    int index = 0;
    while (index < 5 && kMaxMacroblocks[index] < macroblocks - 1) ++index;
    return kBits[index];
}

}  // namespace

void WriteSliceHeader(BitWriter& writer, const SliceHeader& header) {
    writer.PutBit(false);
    writer.Put(static_cast<std::uint32_t>(header.type), 2);
    writer.Put(static_cast<std::uint32_t>(header.quantiser), 5);
    writer.Put(0, 2);
    writer.Put(static_cast<std::uint32_t>(header.code_set_modifier), 2);
    writer.PutBit(false);
    writer.Put(static_cast<std::uint32_t>(header.time_stamp) & 0x1FFF, 13);
    // Inter pictures may say "the size of the previous one" in one bit.
    if (header.type != PictureType::kIntra) writer.PutBit(false);
    WriteWidth(writer, header.width);
    WriteHeight(writer, header.height);
    const int macroblocks = ((header.width + 15) / 16) * ((header.height + 15) / 16);
    writer.Put(static_cast<std::uint32_t>(header.first_macroblock), MacroblockNumberBits(macroblocks));
}

}  // namespace rv40
