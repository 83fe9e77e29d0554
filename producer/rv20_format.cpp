/* SPDX-License-Identifier: LGPL-2.1-or-later */
// RealVideo 2 (libavcodec's "rv20") in a RealMedia file: its row of the
// codec table. The VIDO block's layout and the codec's version words are
// those FFmpeg's rmenc writes and its rmdec and GStreamer's rmdemux read.
#include "realmedia_codecs.h"
#include "realmedia_video_header.h"

namespace encsession::realmedia {

namespace {

// The RV20 codec's version word and the one before it, as RV20 decoders
// expect them.
constexpr std::uint32_t kRv20SubFormat = 0x00000008;
constexpr std::uint32_t kRv20Format = 0x20103001;

void PutRv20Header(std::vector<std::uint8_t>& bytes, const StreamProperties& stream) {
    AppendVideoHeader(bytes, stream, kRv20Codec.four_cc, kRv20SubFormat, kRv20Format);
}

// Every audience that names no other codec is coded with it.
bool ServesAudiencesOfNoOtherCodec(const audience_catalog::AudienceDefinition& audience) {
    return audience.codec.empty() || audience.codec == "rv20";
}

}  // namespace

const CodecRow kRv20Codec = {
    "rv20",
    "RV20",
    true,
    kVideoHeaderBytes,
    PutRv20Header,
    Packetization::kVideoFrameParts,
    ServesAudiencesOfNoOtherCodec,
};

}  // namespace encsession::realmedia
