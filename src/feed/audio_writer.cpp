/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audio writer thread: takes blocks from g_audio_queue, joins them into
 * whole sample frames (sample_frames.h), stamps them on the exact audio time
 * line (bytes sent at the stream's byte rate), hands them to the audio pin
 * under the pin lock and paces against the video time line, a quiet video
 * stream holding it back for a bounded time only. It ends without ending the
 * stream: that is the video writer's.
 */
#include <cstdint>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "feed_statistics.h"
#include "media_timeline.h"
#include "packet_queue.h"
#include "poll_intervals.h"
#include "producer_sdk.h"
#include "queue_limits.h"
#include "quiet_stream.h"
#include "sample_frames.h"
#include "sample_hand_over.h"
#include "sdk_ref.h"
#include "stream_feed.h"
#include "writer_loop.h"

namespace {

enum PaceResult { kPaceGoOn = 0, kPaceEndThread = 1 };

}  // namespace

unsigned int VANTROPEU_STDCALL CVantrope::ThreadWriteAudioPacket(void* encoder) {
    auto* self = static_cast<CVantrope*>(encoder);
    trace::WriteAscii("ThreadWriteAudioPacket IN");
    // The audio side of the writers' one loop (writer_loop.h): blocks are
    // joined into whole sample frames, a partial one kept for the next.
    struct AudioWriter {
        AudioWriter(CVantrope* encoder_self, std::uint32_t frame_bytes) : self(encoder_self), partial(frame_bytes) {}
        CVantrope* self;
        feed::QuietStreamWatch video_watch;
        feed::PartialFrame partial;
        bool told_of_partial_frames = false;

        int Send(PacketBuffer* packet, feed::StreamFeed& audio) {
            if (packet->size % partial.FrameBytes() != 0 && !told_of_partial_frames) {
                told_of_partial_frames = true;
                trace::Format(260,
                              "ThreadWriteAudioPacket: a block of %u bytes is no whole number of %u-byte sample "
                              "frames: its partial frame is joined to the next block",
                              packet->size, partial.FrameBytes());
            }
            // What the writer holds, the bytes kept before included, less what it keeps now.
            const std::uint32_t held = partial.KeptBytes() + packet->size;
            const int sent = self->SendAudioBlock(packet, partial);
            audio.CountTaken(held - partial.KeptBytes(), sent >= 0);
            return sent;
        }
        bool Pace() { return self->PaceAudioAgainstVideo(video_watch) != kPaceEndThread; }
    };
    AudioWriter writer(self, static_cast<std::uint32_t>(self->m_audio_channels) * 2);
    feed::PartialFrame& partial = writer.partial;
    feed::StreamFeed audio = self->AudioFeed();
    const feed::WriterEnd end =
        feed::RunWriterLoop(audio, *g_audio_queue,
                            feed::WriterFlags{self->m_stop, self->m_running, self->m_flush_audio,
                                              self->m_audio_work_signal, self->m_room_signal},
                            writer);
    const bool failed = end == feed::WriterEnd::kSendFailed;
    if (partial.KeptBytes() != 0) {
        audio.CountTaken(partial.KeptBytes(), false);
        trace::Format(260, "ThreadWriteAudioPacket: %u bytes of a partial sample frame at the end, dropped",
                      partial.KeptBytes());
    }
    // On every path: nothing of this encode adds to the audio queue any more.
    audio.Close();
    if (!failed) {
        trace::WriteAscii("ThreadWriteAudioPacket OUT");
    }
    return 0;
}

// Sends the whole sample frames that the bytes kept from earlier blocks and
// this block make; a partial frame at its end stays kept. Blocks that make
// no whole frame yet send nothing.
int CVantrope::SendAudioBlock(PacketBuffer* packet, feed::PartialFrame& partial) {
    const std::uint32_t whole = partial.WholeBytes(packet->size);
    if (whole == 0) {
        partial.Join(packet->data, packet->size, nullptr);
        return producer::kOk;
    }
    const std::int64_t bytes_per_second = std::int64_t{m_sample_rate} * std::int64_t{m_audio_channels} * 2;
    const feed::PinHandOver to{m_audio_pin,
                               true,
                               &m_pts_audio_last,
                               &m_statistics->video.awaits_other_pts,
                               &m_flush_audio,
                               m_video_work_signal,
                               error_code::kAudioSampleGet,
                               nullptr,
                               error_code::kAudioSampleTime,
                               nullptr,
                               error_code::kAudioSampleRefused,
                               nullptr,
                               "ThreadWriteAudioPacket m_pts_audio_last:%lld"};
    const int sent = HandSampleToPin(
        to, whole, feed::AudioBlockTimes(m_audio_bytes_sent, whole, bytes_per_second),
        [packet, &partial](unsigned char* buffer) { partial.Join(packet->data, packet->size, buffer); }, [] {});
    if (sent >= 0) {
        m_audio_bytes_sent += whole;
    }
    return sent;
}

// Audio waits for video from the first frame on: while video has had no
// frame accepted, audio is held back for the quiet stream's bound
// (quiet_stream.h) instead of running freely, which would leave the file's
// first seconds without video.
int CVantrope::PaceAudioAgainstVideo(feed::QuietStreamWatch& video_watch) {
    struct AudioSide {
        CVantrope* self;
        bool EndsThread() const { return shared::Load(self->m_stop) != 0; }
        bool GoesOn() const {
            return shared::Load(self->m_running) == 0 ||
                   (shared::Load(self->m_flush_video) != 0 && g_video_queue->Count() == 0);
        }
        void TurnedQuiet(long long video) const {
            trace::Format(1024, "ThreadWriteAudioPacket video quiet, sending on m_pts_video_last:%lld", video);
        }
        void BeforeWait(long long audio, long long video) const {
            trace::Format(1024, "ThreadWriteAudioPacket ansy m_pts_audio_last:%lld m_pts_video_last:%lld", audio,
                          video);
        }
        bool StillPaces() const { return true; }
    } side{this};
    const feed::PaceEnd end = feed::PaceAgainstOtherStream(
        feed::PaceWatch{m_pts_audio_last, m_pts_video_last, *g_audio_queue, feed::kAudioQueueLimit,
                        m_statistics->audio.room_waiters, m_statistics->audio.awaits_other_pts, m_quiet_stream_bound_ms,
                        m_audio_work_signal, m_statistics->audio.writer_wait, m_statistics->clock},
        video_watch, side);
    return end == feed::PaceEnd::kEndThread ? kPaceEndThread : kPaceGoOn;
}
