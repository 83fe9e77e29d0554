/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The video writer thread: takes frames from g_video_queue, stamps them on
 * the exact video time line, hands them to the video pin, paces against the
 * audio time line, and ends the whole encode (end-of-stream samples, the
 * bounded wait for the job, Shutdown). It ends last of the two writers and
 * gives the process's feed back.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "../sdk/job_report.h"
#include "../sdk/sample_event_sink.h"
#include "feed_owner.h"
#include "feed_statistics.h"
#include "media_timeline.h"
#include "packet_queue.h"
#include "poll_intervals.h"
#include "producer_sdk.h"
#include "queue_limits.h"
#include "quiet_stream.h"
#include "sample_hand_over.h"
#include "sdk_ref.h"
#include "stream_feed.h"
#include "writer_loop.h"

unsigned int VANTROPEU_STDCALL CVantrope::ThreadWriteVideoPacket(void* encoder) {
    auto* self = static_cast<CVantrope*>(encoder);
    trace::WriteAscii("ThreadWriteVideoPacket IN");
    // The video side of the writers' one loop (writer_loop.h).
    struct VideoWriter {
        CVantrope* self;
        feed::QuietStreamWatch audio_watch;

        int Send(PacketBuffer* packet, feed::StreamFeed& video) {
            const int sent = self->SendVideoFrame(packet);
            video.CountTaken(1, sent >= 0);  // one frame
            return sent;
        }
        bool Pace() {
            if (shared::Load(self->m_has_audio) != 0) {
                self->PaceVideoAgainstAudio(audio_watch);
            }
            return true;
        }
    };
    VideoWriter writer{self, feed::QuietStreamWatch()};
    feed::StreamFeed video = self->VideoFeed();
    const feed::WriterEnd end =
        feed::RunWriterLoop(video, *g_video_queue,
                            feed::WriterFlags{self->m_stop, self->m_running, self->m_flush_video,
                                              self->m_video_work_signal, self->m_room_signal},
                            writer);
    const bool stream_ended = end == feed::WriterEnd::kStopped || end == feed::WriterEnd::kDrained;
    // On every path: nothing of this encode adds to the video queue any more.
    video.Close();
    if (stream_ended) {
        self->EndStream();
    }
    // On every path the audio writer has ended before the feed is given
    // back: once DetectEncodeDone reports 1, another encode may start.
    self->AwaitAudioWriter();
    feed::ReleaseFeed(self);
    return 0;
}

int CVantrope::SendVideoFrame(PacketBuffer* packet) {
    // A rate set during the encode begins a new segment at the exact end of
    // the last frame; an unusable one leaves the rate in force.
    const float fps = shared::Load(m_video_fps);
    if (feed::IsUsableFrameRate(fps) && fps != m_video_rate_in_force) {
        if (feed::IsUsableFrameRate(m_video_rate_in_force)) {
            m_video_rate_start_ms =
                feed::VideoExactMs(m_video_rate_start_ms, m_video_frames_at_rate, m_video_rate_in_force);
        }
        m_video_frames_at_rate = 0;
        m_video_rate_in_force = fps;
    }

    const feed::PinHandOver to{m_video_pin,
                               shared::Load(m_has_audio) != 0,
                               &m_pts_video_last,
                               &m_statistics->audio.awaits_other_pts,
                               &m_flush_video,
                               m_audio_work_signal,
                               error_code::kVideoSampleGet,
                               "ThreadWriteVideoPacket out 1",
                               error_code::kVideoSampleTime,
                               "ThreadWriteVideoPacket out 2",
                               error_code::kVideoSampleRefused,
                               "ThreadWriteVideoPacket out 3",
                               "ThreadWriteVideoPacket m_pts_video_last:%lld"};
    const int sent = HandSampleToPin(
        to, packet->size, feed::VideoFrameTimes(m_video_rate_start_ms, m_video_frames_at_rate, m_video_rate_in_force),
        [packet](unsigned char* buffer) { std::memcpy(buffer, packet->data, packet->size); },
        [this, packet] { StatePictureSize(packet); });
    if (sent >= 0) {
        ++m_video_frames_at_rate;
    }
    return sent;
}

// A picture of another size than the pin was told (a host whose window was
// resized) is announced on the pin before it is handed over, so that the
// SDK reads it as what it is; an SDK that refuses the new size gets the
// frame as before, and the size is not asked again.
void CVantrope::StatePictureSize(const PacketBuffer* packet) {
    const int width = static_cast<int>(packet->width);
    const int height = static_cast<int>(packet->height);
    if (width == 0 || (width == m_pin_width && height == m_pin_height)) {
        return;
    }
    m_pin_width = width;
    m_pin_height = height;
    producer::SdkRef<producer::IVideoPinFormat> format;
    const producer::Status status =
        m_video_pin->QueryInterface(&producer::IVideoPinFormat::kIid, reinterpret_cast<void**>(format.out())) < 0
            ? producer::kFail
            : format->SetSize(width, height);
    trace::Format(260, "ThreadWriteVideoPacket picture size %dx%d%s", width, height,
                  status < 0 ? ": refused by the SDK" : "");
}

// The rule at the start of the stream differs from the one sample of
// pacing only in that audio which has had no sample accepted yet holds video
// back for the quiet stream's bound (quiet_stream.h), instead of not at all.
void CVantrope::PaceVideoAgainstAudio(feed::QuietStreamWatch& audio_watch) {
    struct VideoSide {
        CVantrope* self;
        bool EndsThread() const { return false; }
        bool GoesOn() const {
            return shared::Load(self->m_stop) != 0 || shared::Load(self->m_running) == 0 ||
                   shared::Load(self->m_flush_video) != 0 ||
                   (shared::Load(self->m_flush_audio) != 0 && g_audio_queue->Count() == 0);
        }
        void TurnedQuiet(long long audio) const {
            trace::Format(1024, "ThreadWriteVideoPacket audio quiet, sending on m_pts_audio_last:%lld", audio);
        }
        void BeforeWait(long long, long long) const {}
        bool StillPaces() const { return shared::Load(self->m_has_audio) != 0; }
    } side{this};
    feed::PaceAgainstOtherStream(
        feed::PaceWatch{m_pts_video_last, m_pts_audio_last, *g_video_queue, feed::kVideoQueueLimit,
                        m_statistics->video.room_waiters, m_statistics->video.awaits_other_pts, m_quiet_stream_bound_ms,
                        m_video_work_signal, m_statistics->video.writer_wait, m_statistics->clock},
        audio_watch, side);
}

// Sends the empty end-of-stream sample of one stream, 50 ms from its end.
// Returns the failure site's code, or 0 when the pin accepted it.
static unsigned int SendEndOfStream(producer::ISampleAllocator* allocator, producer::IInputPin* pin,
                                    long long pts_last_us, bool check_flags, unsigned int get_code,
                                    unsigned int flags_code, unsigned int time_code, unsigned int refused_code) {
    producer::SdkRef<producer::IMediaSample> sample;
    if (allocator->GetSample(0, sample.out()) < 0) {
        return get_code;
    }
    const producer::Status flagged = sample->SetFlags(producer::kSampleEndOfStream);
    if (check_flags && flagged < 0) {
        return flags_code;
    }
    const std::int64_t start_ms = pts_last_us / 1000;
    if (sample->SetTime(start_ms, start_ms + feed::kEndOfStreamSpanMs) < 0) {
        return time_code;
    }
    if (pin->EncodeSample(sample.get()) < 0) {
        return refused_code;
    }
    return 0;
}

// What the finished job says it left out, in each stream's unit (audio:
// sample frames of `channels` 16-bit samples), never more than was sent.
static void CountLeftOut(const job_report::Losses& losses, int channels, feed::FeedStatistics& statistics) {
    const std::int64_t frames = std::min(losses.frames_skipped_for_rate, statistics.video.sent.load());
    const std::int64_t bytes =
        std::min(losses.audio_sample_frames_left_out * channels * 2, statistics.audio.sent.load());
    statistics.video.left_out.store(frames);
    statistics.audio.left_out.store(bytes);
    if (frames != 0 || bytes != 0) {
        trace::Format(260,
                      "ThreadWriteVideoPacket: the SDK left out %lld video frames to hold the audience's rate and "
                      "%lld bytes of audio",
                      static_cast<long long>(frames), static_cast<long long>(bytes));
    }
}

void CVantrope::EndStream() {
    if (shared::Load(m_running) == 0) {
        return;
    }
    if (shared::Load(m_has_audio) != 0 && shared::Load(m_audio_thread) != nullptr) {
        AwaitAudioWriter();
        const unsigned int failed =
            SendEndOfStream(m_allocator, m_audio_pin, shared::Load(m_pts_audio_last), false, error_code::kAudioEosGet,
                            0, error_code::kAudioEosTime, error_code::kAudioEosRefused);
        if (failed != 0) {
            FailWriter(failed, nullptr);
            return;
        }
    }
    const unsigned int failed =
        SendEndOfStream(m_allocator, m_video_pin, shared::Load(m_pts_video_last), true, error_code::kVideoEosGet,
                        error_code::kVideoEosFlags, error_code::kVideoEosTime, error_code::kVideoEosRefused);
    if (failed != 0) {
        FailWriter(failed, nullptr);
        return;
    }
    // Bounded: a job that never reports leaves the encode failed, and the
    // teardown to the destructor as after any writer failure.
    if (!m_event_sink->AwaitFinished(m_job_event_bound_ms)) {
        FailWriter(error_code::kJobFinishedTimeout,
                   "ThreadWriteVideoPacket: the job did not report the end of encoding!");
        return;
    }
    CountLeftOut(job_report::AskLosses(m_job), m_audio_channels, *m_statistics);
    ReleaseEventSink();
    Shutdown();
    trace::WriteAscii("ThreadWriteVideoPacket OUT");
}

// Waits for the audio writer's end, if it runs, and forgets its handle.
void CVantrope::AwaitAudioWriter() {
    void* audio_thread = shared::Load(m_audio_thread);
    if (audio_thread != nullptr) {
        platform::WaitThread(audio_thread);
        shared::Store(m_audio_thread, static_cast<void*>(nullptr));
    }
}
