/* SPDX-License-Identifier: LGPL-2.1-or-later */
// AC-3 ("dnet") in a RealMedia file: its row of the codec table. The ".ra"
// version 4 block's layout is the one FFmpeg's rmenc writes and its rmdec
// and GStreamer's rmdemux read.
#include "realmedia_bytes.h"
#include "realmedia_codecs.h"

namespace encsession::realmedia {

namespace {

constexpr std::uint32_t kAudioDataBytes = 73;

// The AC-3 sample rate family code of the ".ra" block.
std::uint32_t SampleRateCode(int sample_rate) {
    switch (sample_rate) {
        case 48000:
        case 24000:
        case 12000:
            return 1;
        case 32000:
        case 16000:
        case 8000:
            return 3;
        default:
            return 2;  // 44100 and its family
    }
}

void PutAc3Header(std::vector<std::uint8_t>& bytes, const StreamProperties& stream) {
    Bytes out(bytes);
    const std::uint32_t frame_bytes =
        stream.sample_rate > 0 ? static_cast<std::uint32_t>(static_cast<std::int64_t>(stream.coded_bit_rate) *
                                                            stream.frame_samples / (8 * stream.sample_rate))
                               : 0;
    const std::uint32_t bytes_per_minute = static_cast<std::uint32_t>(stream.coded_bit_rate / 8 * 60);
    out.Tag(".ra\xfd");
    out.U16(4);  // version
    out.U16(0);
    out.Tag(".ra4");
    out.U32(0x01b53530);  // data size, unknown in advance
    out.U16(4);           // version again
    out.U32(0x39);        // header size
    out.U16(SampleRateCode(stream.sample_rate));
    out.U32(frame_bytes);
    out.U32(0x51540);
    out.U32(bytes_per_minute);
    out.U32(bytes_per_minute);
    out.U16(1);  // one frame per packet: no interleaving of frames
    out.U16(frame_bytes);
    out.U32(0);
    out.U16(static_cast<std::uint32_t>(stream.sample_rate));
    out.U32(16);  // bits per sample
    out.U16(static_cast<std::uint32_t>(stream.channels));
    out.Text8("Int0");  // frames not interleaved
    out.Text8(kAc3Codec.four_cc);
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.U8(0);
}

bool ServesEveryAudience(const audience_catalog::AudienceDefinition&) { return true; }

}  // namespace

const CodecRow kAc3Codec = {
    "ac3", "dnet", false, kAudioDataBytes, PutAc3Header, Packetization::kSwappedWords, ServesEveryAudience,
};

}  // namespace encsession::realmedia
