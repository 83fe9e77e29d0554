/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "encoded_stream.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "sdk_log.h"

namespace encsession {

// Frees an encoder with its frame and packet, stamps received packets in milliseconds, and logs
// failures.
EncodedStream::~EncodedStream() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

TimedPacket Timed(const EncodedStream& stream, std::int64_t default_duration) {
    const AVRational milliseconds{1, 1000};
    const AVPacket* packet = stream.packet;
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : 0;
    const std::int64_t duration = packet->duration > 0 ? packet->duration : default_duration;
    TimedPacket held;
    held.stream = stream.index;
    // A missing time counts as 0 and a negative one is raised to 0.
    held.time_ms = std::max<std::int64_t>(0, av_rescale_q(pts, stream.codec->time_base, milliseconds));
    // Rescaling the end itself, not the duration, lets neighbours meet: at a 1/30 time base, pts 1
    // lasts from 33 to 67 ms and pts 2 starts at 67.
    held.end_ms =
        std::max<std::int64_t>(held.time_ms, av_rescale_q(pts + duration, stream.codec->time_base, milliseconds));
    held.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    held.data.assign(packet->data, packet->data + packet->size);
    return held;
}

int FailWith(int error, const std::string& what) {
    sdk_log::Error(what + ": " + sdk_log::ErrorText(error));
    return error;
}

}  // namespace encsession
