/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "realmedia_video_header.h"

#include <cmath>

#include "realmedia_bytes.h"

namespace encsession::realmedia {

namespace {

// The frame rate as 16.16 fixed point, as readers take it.
std::uint32_t FixedPointRate(int num, int den) {
    if (num <= 0 || den <= 0) {
        return 0;
    }
    // 30000/1001 gives 1964116, whose upper 16 bits are 29: the whole rate written beside it is
    // cut, not rounded.
    return static_cast<std::uint32_t>(std::llround(static_cast<double>(num) * 65536.0 / den));
}

}  // namespace

void AppendVideoHeader(std::vector<std::uint8_t>& bytes, const StreamProperties& stream, const char* four_cc,
                       std::uint32_t sub_format, std::uint32_t format) {
    Bytes out(bytes);
    const std::uint32_t fixed_rate = FixedPointRate(stream.frame_rate_num, stream.frame_rate_den);
    // The size counts its own four bytes: 4 + 4 + 4 + 2 + 2 + 2 + 4 + 4 + 4 + 4 = 34. A field
    // added below must change the constant too.
    out.U32(kVideoHeaderBytes);
    out.Tag("VIDO");
    out.Tag(four_cc);
    out.U16(static_cast<std::uint32_t>(stream.width));
    out.U16(static_cast<std::uint32_t>(stream.height));
    out.U16(fixed_rate >> 16);  // whole frames per second
    out.U32(0);
    out.U32(fixed_rate);
    out.U32(sub_format);
    out.U32(format);
}

}  // namespace encsession::realmedia
