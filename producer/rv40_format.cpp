/* SPDX-License-Identifier: LGPL-2.1-or-later */
// RealVideo 4 (our rv40 encoder, libavcodec's "rv40" decoder) in a
// RealMedia file: its row of the codec table. The stream header is the
// VIDO block RealVideo streams share, with RealVideo 4's two words: the
// flags word and the version 4.0, as FFmpeg's rmdec hands them to the
// decoder as its extradata (rm_read_extradata) and GStreamer's rmdemux
// states them. Frames are slices with their table, one slice a part, as
// rmdec's rm_assemble_video_frame rebuilds the table from the parts and
// libavcodec's rv34 decoder reads it.
#include "realmedia_codecs.h"
#include "realmedia_video_header.h"

namespace encsession::realmedia {

namespace {

constexpr std::uint32_t kRv40SubFormat = 0x01080000;
constexpr std::uint32_t kRv40Format = 0x40000000;

void PutRv40Header(std::vector<std::uint8_t>& bytes, const StreamProperties& stream) {
    AppendVideoHeader(bytes, stream, kRv40Codec.four_cc, kRv40SubFormat, kRv40Format);
}

// The audiences whose definition names it (none of those shipped: rv20
// stays their codec); a host may also choose it for a job (the video
// stream's "codec" property).
bool ServesAudiencesNamingIt(const audience_catalog::AudienceDefinition& audience) { return audience.codec == "rv40"; }

}  // namespace

const CodecRow kRv40Codec = {
    "rv40", "RV40", true, kVideoHeaderBytes, PutRv40Header, Packetization::kVideoSliceParts, ServesAudiencesNamingIt,
};

}  // namespace encsession::realmedia
