/* SPDX-License-Identifier: LGPL-2.1-or-later */
// RealVideo 2 (libavcodec's "rv20") in a RealMedia file: its row of the
// codec table. The VIDO block's layout and the codec's version words are
// those FFmpeg's rmenc writes and its rmdec and GStreamer's rmdemux read.
#include <cmath>

#include "realmedia_bytes.h"
#include "realmedia_codecs.h"

namespace encsession::realmedia {

namespace {

constexpr std::uint32_t kVideoDataBytes = 34;
// The RV20 codec's version word and the one before it, as RV20 decoders
// expect them.
constexpr std::uint32_t kRv20SubFormat = 0x00000008;
constexpr std::uint32_t kRv20Format = 0x20103001;

// The frame rate as 16.16 fixed point, as readers take it.
std::uint32_t FixedPointRate(int num, int den) {
    if (num <= 0 || den <= 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::llround(static_cast<double>(num) * 65536.0 / den));
}

void PutRv20Header(std::vector<std::uint8_t>& bytes, const StreamProperties& stream) {
    Bytes out(bytes);
    const std::uint32_t fixed_rate = FixedPointRate(stream.frame_rate_num, stream.frame_rate_den);
    out.U32(kVideoDataBytes);
    out.Tag("VIDO");
    out.Tag(kRv20Codec.four_cc);
    out.U16(static_cast<std::uint32_t>(stream.width));
    out.U16(static_cast<std::uint32_t>(stream.height));
    out.U16(fixed_rate >> 16);  // whole frames per second
    out.U32(0);
    out.U32(fixed_rate);
    out.U32(kRv20SubFormat);
    out.U32(kRv20Format);
}

// Every audience of ours is coded with it.
bool ServesEveryAudience(const audience_catalog::AudienceDefinition&) { return true; }

}  // namespace

const CodecRow kRv20Codec = {
    "rv20", "RV20", true, kVideoDataBytes, PutRv20Header, Packetization::kVideoFrameParts, ServesEveryAudience,
};

}  // namespace encsession::realmedia
