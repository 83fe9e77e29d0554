/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "bit_rate_budget.h"

#include <algorithm>
#include <cmath>

#include "realmedia_chunks.h"
#include "realmedia_writer.h"
#include "video_converter.h"

namespace encsession {

namespace {

// The least the video encoder is given, whatever the audience leaves it.
constexpr int kMinVideoBitRate = 4000;
// Index entries a second: video key frames at scene changes are counted
// as one more each second, audio has one a second.
constexpr double kIndexEntriesPerSecond = 2.0;

}  // namespace

double ContainerBitsPerSecond(double video_packets_per_second, double audio_packets_per_second) {
    const double video_packet_bytes = static_cast<double>(realmedia::kPacketHeaderBytes +
                                                          realmedia::VideoPartHeaderBytes(realmedia::kMaxPayloadBytes));
    const double audio_packet_bytes = static_cast<double>(realmedia::kPacketHeaderBytes);
    const double index_bytes = kIndexEntriesPerSecond * static_cast<double>(realmedia::kIndexEntryBytes);
    return 8.0 * (video_packets_per_second * video_packet_bytes + audio_packets_per_second * audio_packet_bytes +
                  index_bytes);
}

int VideoBitRateBudget(const SessionSettings& settings) {
    const VideoSettings& video = *settings.video;
    double audio_bits = 0.0;
    double audio_packets = 0.0;
    if (settings.audio) {
        audio_bits = settings.audio->bit_rate;
        audio_packets = static_cast<double>(EncodedSampleRate(settings.audio->sample_rate)) / kAc3FrameSamples;
    }
    if (video.total_bit_rate <= 0) {
        return video.bit_rate;
    }
    const double left =
        video.total_bit_rate - audio_bits - ContainerBitsPerSecond(CodedFrameRate(video), audio_packets);
    return std::max(kMinVideoBitRate, std::min(video.bit_rate, static_cast<int>(std::floor(left))));
}

}  // namespace encsession
