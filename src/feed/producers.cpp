/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The producers: PushAudioData, PushVideoRGBData and PushVideoYUV420Data
 * copy the caller's buffer (a planar picture's planes packed, unpadded)
 * into a packet and append it to its process-wide queue, waiting while the
 * queue is over its limit until a take makes room. A push that no writer of this object's encode
 * will take (before Encode, after its stream was flushed, audio of a
 * video-only encode, after a failure) is refused at once, so that no host
 * thread waits for room that nobody makes. Every fifth queued frame is
 * offered to the preview on the pushing thread. Each push that carries media
 * is counted with its outcome (feed_statistics.h).
 */
#include <cstdint>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/inside_calls.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "../preview/dib_preview.h"
#include "../preview/yuv_picture.h"
#include "feed_statistics.h"
#include "media_timeline.h"
#include "packet_queue.h"
#include "poll_intervals.h"
#include "queue_limits.h"
#include "stream_feed.h"

namespace {

enum RoomResult { kRoom, kStopping, kRefused };
enum PushEnd { kQueued, kDropped, kPushRefused };

// What a push waits on: its encoder's room signal and flags, and how long
// it sleeps at the most between two looks.
struct RoomWait {
    VtSignal* room;
    unsigned int longest_ms;
    const int& stop;
    const int& running;
    feed::MicrosecondClock clock;
};

// Waits while the stream's queue is over its limit, woken by a take or a
// flag. Stop drops the push (taken, nothing queued); a failed encode or a
// flushed stream refuses it. The time waited is counted.
template <typename TakesPushes>
RoomResult WaitForRoom(feed::StreamFeed& stream, const RoomWait& wait, TakesPushes takes_pushes) {
    feed::WaitTimer timer(stream.Counts().push_wait, wait.clock);
    for (;;) {
        const unsigned int seen = platform::SignalCount(wait.room);
        if (shared::Load(wait.stop) != 0) {
            return kStopping;
        }
        if (shared::Load(wait.running) == 0 || !takes_pushes()) {
            return kRefused;
        }
        if (stream.HasRoom()) {
            return kRoom;
        }
        timer.BeforeWait();
        platform::WaitSignal(wait.room, seen, wait.longest_ms);
    }
}

// A push of `units` refused before it could wait: counted, and 0.
int Refuse(feed::StreamCounters& counts, std::int64_t units) {
    counts.refused.fetch_add(units);
    return 0;
}

// Waits for room and queues the copy that `copy` makes of `size` bytes
// lasting `media_ns`; counts the outcome, and the push's arrival for the
// rate when it queued.
template <typename Copy, typename TakesPushes>
PushEnd QueueCopy(feed::StreamFeed stream, Copy copy, std::uint32_t size, std::int64_t media_ns, const RoomWait& wait,
                  TakesPushes takes_pushes) {
    feed::StreamCounters& counts = stream.Counts();
    const std::int64_t units = counts.Units(size);
    const std::int64_t arrived_us = feed::NowUs(wait.clock);
    switch (WaitForRoom(stream, wait, takes_pushes)) {
        case kStopping:
            counts.dropped.fetch_add(units);
            return kDropped;
        case kRefused:
            Refuse(counts, units);
            return kPushRefused;
        case kRoom:
            break;
    }
    if (!stream.Append(copy(stream))) {
        // Closed or flushed meanwhile: a Stop drops it, anything else refuses it.
        const bool stopping = shared::Load(wait.stop) != 0;
        (stopping ? counts.dropped : counts.refused).fetch_add(units);
        return stopping ? kDropped : kPushRefused;
    }
    counts.rate.Record(arrived_us, units, media_ns);
    return kQueued;
}

// Nanoseconds of media in each pushed frame: at the rate in force, the last
// usable one, as the video writer stamps them.
std::int64_t FrameMediaNs(float fps, std::atomic<float>& rate_in_force) {
    if (feed::IsUsableFrameRate(fps)) {
        rate_in_force.store(fps);
    }
    const float rate = rate_in_force.load();
    return rate > 0.0f ? static_cast<std::int64_t>(1e9 / static_cast<double>(rate) + 0.5) : 0;
}

}  // namespace

// Writers of this object's encode take the stream until it is flushed (or
// stopped: then WaitForRoom drops the push), and never once the object is
// being destroyed.
bool CVantrope::VideoTakesPushes() const {
    return shared::Load(m_encode_started) != 0 && shared::Load(m_flush_video) == 0 && shared::Load(m_destroying) == 0;
}

feed::StreamFeed CVantrope::VideoFeed() {
    return feed::StreamFeed(g_video_queue, feed::kVideoQueueLimit, m_video_lock, m_video_open, m_flush_video,
                            m_statistics->video);
}

feed::StreamFeed CVantrope::AudioFeed() {
    return feed::StreamFeed(g_audio_queue, feed::kAudioQueueLimit, m_audio_lock, m_audio_open, m_flush_audio,
                            m_statistics->audio);
}

bool CVantrope::AudioTakesPushes() const {
    return shared::Load(m_encode_started) != 0 && shared::Load(m_has_audio) != 0 && shared::Load(m_flush_audio) == 0 &&
           shared::Load(m_destroying) == 0;
}

int CVantrope::PushAudioData(const unsigned char* data, int size, int channels, int sample_rate) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    trace::Format(260, "PushAudioData IN size:%d nChannel:%d nSamples:%d", size, channels, sample_rate);
    if (size == 0 || data == nullptr) {
        shared::Store(m_stop, 1);
        SignalFlagChange();
        return 0;
    }
    // A negative count names no buffer that could be copied: refused like a
    // wrong format, without ending the encode, and with no byte to count.
    if (size < 0) {
        return 0;
    }
    feed::StreamCounters& counts = m_statistics->audio;
    counts.pushed.fetch_add(size);
    if (channels != 2 || sample_rate != 44100 || shared::Load(m_running) == 0 || !AudioTakesPushes()) {
        return Refuse(counts, size);
    }
    const std::int64_t bytes_per_second = std::int64_t{m_sample_rate} * std::int64_t{m_audio_channels} * 2;
    const std::int64_t media_ns = static_cast<std::int64_t>(size) * 1000000000 / bytes_per_second;
    const auto copy = [data, size](feed::StreamFeed& stream) {
        return stream.Copy(data, static_cast<std::uint32_t>(size));
    };
    const PushEnd end = QueueCopy(AudioFeed(), copy, static_cast<std::uint32_t>(size), media_ns,
                                  RoomWait{m_room_signal, feed::kAudioWaitMs, m_stop, m_running, m_statistics->clock},
                                  [this] { return AudioTakesPushes(); });
    if (end == kQueued) {
        platform::RaiseSignal(m_audio_work_signal);
    }
    return end == kPushRefused ? 0 : 1;
}

// Queues a picture of `bytes` that `copy` makes into a packet, as both
// picture pushes do; every fifth queued one is offered to the preview,
// which `draw` draws it into. 1 taken (or dropped after Stop), 0 refused.
template <typename Copy, typename Draw>
int CVantrope::QueueVideoPicture(Copy copy, unsigned int bytes, Draw draw) {
    const long long frame_number = shared::Increment(m_video_frames);
    const PushEnd end =
        QueueCopy(VideoFeed(), copy, bytes, FrameMediaNs(shared::Load(m_video_fps), m_statistics->video_push_fps),
                  RoomWait{m_room_signal, feed::kVideoWaitMs, m_stop, m_running, m_statistics->clock},
                  [this] { return VideoTakesPushes(); });
    if (end != kQueued) {
        return end == kDropped ? 1 : 0;
    }
    platform::RaiseSignal(m_video_work_signal);

    if (frame_number % 5 == 0 && m_preview != nullptr && shared::Load(m_preview_on) != 0) {
        draw(*m_preview);
    }
    return 1;
}

// A picture refused for what it is: counted, its code stored and traced.
int CVantrope::RefusePicture(unsigned int code) {
    shared::Store(m_last_error, code);
    trace::Format(260, "%s refused: %s!", ErrorStep(code), ErrorText(code));
    return Refuse(m_statistics->video, 1);
}

int CVantrope::PushVideoYUV420Data(unsigned int width, unsigned int height, const unsigned char* y,
                                   unsigned int y_stride, const unsigned char* u, unsigned int u_stride,
                                   const unsigned char* v, unsigned int v_stride) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    // The empty push ends the stream, as PushVideoRGBData's does.
    if (width == 0 || height == 0) {
        shared::Store(m_stop, 1);
        SignalFlagChange();
        return 0;
    }
    m_statistics->video.pushed.fetch_add(1);
    const YuvPicture picture{width, height, {y, y_stride}, {u, u_stride}, {v, v_stride}};
    if (y == nullptr || u == nullptr || v == nullptr) {
        return RefusePicture(error_code::kYuvPlaneMissing);
    }
    if (y_stride < width || u_stride < picture.ChromaWidth() || v_stride < picture.ChromaWidth()) {
        return RefusePicture(error_code::kYuvStrideShort);
    }
    const std::uint64_t packed_bytes =
        std::uint64_t{width} * height + 2 * std::uint64_t{picture.ChromaWidth()} * picture.ChromaHeight();
    if (packed_bytes > UINT32_MAX) {
        return RefusePicture(error_code::kYuvFrameTooLarge);
    }
    if (shared::Load(m_running) == 0 || !VideoTakesPushes()) {
        return Refuse(m_statistics->video, 1);
    }
    if (shared::Load(m_video_format) != VT_VIDEO_YUV420) {
        return RefusePicture(error_code::kYuvPushIntoRgbEncode);
    }
    // The SDK reads the picture's shape from the pin format that Encode set.
    if (static_cast<std::int64_t>(width) != m_video_width || static_cast<std::int64_t>(height) != m_video_height) {
        return RefusePicture(error_code::kYuvSizeDiffers);
    }
    const PlaneRows planes[] = {
        {y, y_stride, width, height},
        {u, u_stride, picture.ChromaWidth(), picture.ChromaHeight()},
        {v, v_stride, picture.ChromaWidth(), picture.ChromaHeight()},
    };
    return QueueVideoPicture([&planes](feed::StreamFeed& stream) { return stream.CopyPlanes(planes, 3); },
                             static_cast<std::uint32_t>(packed_bytes),
                             [&picture](CDibPreview& preview) { preview.DrawYuv420Frame(picture); });
}

int CVantrope::PushVideoRGBData(unsigned int width, unsigned int height, unsigned int stride,
                                const unsigned char* data) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    if (width == 0 || height == 0 || stride == 0 || data == nullptr) {
        shared::Store(m_stop, 1);
        SignalFlagChange();
        return 0;
    }
    feed::StreamCounters& counts = m_statistics->video;
    counts.pushed.fetch_add(1);
    // Rows shorter than the width's 32-bit pixels are no frame of that width:
    // refused here rather than accepted and failing the encode in the SDK.
    if (stride < std::uint64_t{width} * 4) {
        return Refuse(counts, 1);
    }
    // A frame larger than a 32-bit byte count would be cut short in its copy.
    const std::uint64_t frame_bytes = std::uint64_t{height} * stride;
    if (frame_bytes > UINT32_MAX) {
        return Refuse(counts, 1);
    }
    if (shared::Load(m_running) == 0 || !VideoTakesPushes()) {
        return Refuse(counts, 1);
    }
    if (shared::Load(m_video_format) != VT_VIDEO_RGB32) {
        return RefusePicture(error_code::kRgbPushIntoYuvEncode);
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(frame_bytes);
    const auto copy = [data, bytes, width, height](feed::StreamFeed& stream) {
        PacketBuffer* packet = stream.Copy(data, bytes);
        if (packet != nullptr) {
            packet->width = width;
            packet->height = height;
        }
        return packet;
    };
    return QueueVideoPicture(copy, bytes, [&](CDibPreview& preview) {
        preview.DrawFrame(static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride), data);
    });
}
