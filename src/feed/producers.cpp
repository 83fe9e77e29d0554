/*
 * The producers: PushAudioData and PushVideoRGBData copy the caller's buffer
 * into a packet and append it to its process-wide queue, waiting while the
 * queue is over its limit until a take makes room. A push that no writer of this object's encode
 * will take (before Encode, after its stream was flushed, audio of a
 * video-only encode, after a failure) is refused at once, so that no host
 * thread waits for room that nobody makes. Every fifth queued frame is
 * offered to the preview on the pushing thread.
 */
#include <cstdint>

#include "../../include/vantropeu.h"
#include "../encoder/shared_field.h"
#include "../encoder/trace.h"
#include "../platform/platform.h"
#include "../preview/dib_preview.h"
#include "packet_queue.h"
#include "poll_intervals.h"
#include "queue_limits.h"
#include "stream_feed.h"

namespace {

enum RoomResult { kRoom, kStopping, kRefused };

// Waits while `queue` is over its limit, woken by `room` (a take, a flag)
// and looking again at least every `wait_ms`. Stop drops the push (taken,
// nothing queued); a failed encode or a flushed stream refuses it.
template <typename TakesPushes>
RoomResult WaitForRoom(const PacketQueue* queue, std::uint32_t limit, VtSignal* room, unsigned int wait_ms,
                       const int& stop, const int& running, TakesPushes takes_pushes) {
    for (;;) {
        const unsigned int seen = platform::SignalCount(room);
        if (shared::Load(stop) != 0) {
            return kStopping;
        }
        if (shared::Load(running) == 0 || !takes_pushes()) {
            return kRefused;
        }
        if (queue->Count() <= limit) {
            return kRoom;
        }
        platform::WaitSignal(room, seen, wait_ms);
    }
}

}  // namespace

// Writers of this object's encode take the stream until it is flushed (or
// stopped: then WaitForRoom drops the push).
bool CVantrope::VideoTakesPushes() const {
    return shared::Load(m_encode_started) != 0 && shared::Load(m_flush_video) == 0;
}

feed::StreamFeed CVantrope::VideoFeed() { return feed::StreamFeed(g_video_queue, m_video_lock, m_video_open, m_flush_video); }

feed::StreamFeed CVantrope::AudioFeed() { return feed::StreamFeed(g_audio_queue, m_audio_lock, m_audio_open, m_flush_audio); }

bool CVantrope::AudioTakesPushes() const {
    return shared::Load(m_encode_started) != 0 && shared::Load(m_has_audio) != 0 &&
           shared::Load(m_flush_audio) == 0;
}

int CVantrope::PushAudioData(const unsigned char* data, int size, int channels, int sample_rate) {
    trace::Format(260, "PushAudioData IN size:%d nChannel:%d nSamples:%d", size, channels, sample_rate);
    if (size == 0 || data == nullptr) {
        shared::Store(m_stop, 1);
        return 0;
    }
    // A negative count names no buffer that could be copied: refused like a
    // wrong format, without ending the encode.
    if (size < 0) {
        return 0;
    }
    if (channels != 2 || sample_rate != 44100 || shared::Load(m_running) == 0 || !AudioTakesPushes()) {
        return 0;
    }
    switch (WaitForRoom(g_audio_queue, feed::kAudioQueueLimit, m_room_signal, feed::kAudioWaitMs, m_stop, m_running,
                        [this] { return AudioTakesPushes(); })) {
        case kStopping:
            return 1;
        case kRefused:
            return 0;
        case kRoom:
            break;
    }
    feed::StreamFeed audio = AudioFeed();
    if (!audio.Append(audio.Copy(data, static_cast<std::uint32_t>(size)))) {
        return shared::Load(m_stop) != 0 ? 1 : 0;
    }
    platform::RaiseSignal(m_work_signal);
    return 1;
}

int CVantrope::PushVideoRGBData(unsigned int width, unsigned int height, unsigned int stride,
                                const unsigned char* data) {
    if (width == 0 || height == 0 || stride == 0 || data == nullptr) {
        shared::Store(m_stop, 1);
        return 0;
    }
    // Rows shorter than the width's 32-bit pixels are no frame of that width:
    // refused here rather than accepted and failing the encode in the SDK.
    if (stride < std::uint64_t{width} * 4) {
        return 0;
    }
    // A frame larger than a 32-bit byte count would be cut short in its copy.
    const std::uint64_t frame_bytes = std::uint64_t{height} * stride;
    if (frame_bytes > UINT32_MAX) {
        return 0;
    }
    if (shared::Load(m_running) == 0 || !VideoTakesPushes()) {
        return 0;
    }
    const long long frame_number = shared::Increment(m_video_frames);
    switch (WaitForRoom(g_video_queue, feed::kVideoQueueLimit, m_room_signal, feed::kVideoWaitMs, m_stop, m_running,
                        [this] { return VideoTakesPushes(); })) {
        case kStopping:
            return 1;
        case kRefused:
            return 0;
        case kRoom:
            break;
    }
    feed::StreamFeed video = VideoFeed();
    if (!video.Append(video.Copy(data, static_cast<std::uint32_t>(frame_bytes)))) {
        return shared::Load(m_stop) != 0 ? 1 : 0;
    }
    platform::RaiseSignal(m_work_signal);

    if (frame_number % 5 == 0 && m_preview != nullptr && shared::Load(m_preview_on) != 0) {
        m_preview->DrawFrame(static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride),
                             data);
    }
    return 1;
}
