/*
 * The producers: PushAudioData and PushVideoRGBData copy the caller's buffer
 * into a packet and append it to its process-wide queue, waiting by polling
 * while the queue is over its limit. Every fifth queued frame is offered to
 * the preview on the pushing thread.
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
    if (channels != 2 || sample_rate != 44100 || shared::Load(m_running) == 0) {
        return 0;
    }
    // A failed encode takes no more packets: the wait also ends when the
    // writers have stopped running, or the host's audio thread would wait
    // for room that never comes.
    for (;;) {
        if (shared::Load(m_stop) != 0) {
            return 1;
        }
        if (shared::Load(m_running) == 0) {
            return 0;
        }
        if (g_audio_queue->Count() <= feed::kAudioQueueLimit) {
            break;
        }
        platform::Sleep(feed::kAudioWaitMs);
    }
    PacketBuffer* packet = CreatePacket(data, static_cast<std::uint32_t>(size));
    platform::EnterLock(m_audio_lock);
    g_audio_queue->Append(packet);
    platform::LeaveLock(m_audio_lock);
    return 1;
}

int CVantrope::PushVideoRGBData(unsigned int width, unsigned int height, unsigned int stride,
                                const unsigned char* data) {
    if (width == 0 || height == 0 || stride == 0 || data == nullptr) {
        shared::Store(m_stop, 1);
        return 0;
    }
    // A frame larger than a 32-bit byte count would be cut short in its copy.
    const std::uint64_t frame_bytes = std::uint64_t{height} * stride;
    if (frame_bytes > UINT32_MAX) {
        return 0;
    }
    if (shared::Load(m_running) == 0) {
        return 0;
    }
    const long long frame_number = shared::Increment(m_video_frames);
    for (;;) {
        if (shared::Load(m_stop) != 0) {
            return 1;
        }
        if (shared::Load(m_running) == 0) {
            return 0;
        }
        if (g_video_queue->Count() <= feed::kVideoQueueLimit) {
            break;
        }
        platform::Sleep(feed::kVideoWaitMs);
    }
    PacketBuffer* packet = CreatePacket(data, static_cast<std::uint32_t>(frame_bytes));
    platform::EnterLock(m_video_lock);
    g_video_queue->Append(packet);
    platform::LeaveLock(m_video_lock);

    if (frame_number % 5 == 0 && m_preview != nullptr && shared::Load(m_preview_on) != 0) {
        m_preview->DrawFrame(static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride),
                             data);
    }
    return 1;
}
