/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The encoder object: construction, destruction, the setters, the flag
 * operations, DetectEncodeDone and the getters.
 */
#include <cstring>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/inside_calls.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../feed/feed_statistics.h"
#include "../feed/quiet_stream.h"
#include "../platform/platform.h"
#include "../preview/dib_preview.h"
#include "../sdk/audience_questions.h"
#include "../sdk/job_report.h"
#include "../sdk/sample_event_sink.h"
#include "text_field.h"

CVantrope::CVantrope() {
    trace::Format(260, "CVantrope~ sizeof:%d", static_cast<int>(sizeof(CVantrope)));
    PrepareEncodeCtx();
}

// Calls of other threads come first: pushes waiting for room are woken and
// refused, and every call inside is waited for. Then both writers are made
// to end and waited for before anything they use is torn down; SDK
// references still held (after a failure, or a host that destroys the
// object mid-encode) are given up and the SDK unloaded.
CVantrope::~CVantrope() {
    inside_calls::AwaitCallsOut(m_calls_inside, m_destroying, m_room_signal);
    EndWriters();
    GiveUpSdk();
    platform::DestroyLock(m_pin_lock);
    platform::DestroyLock(m_video_lock);
    platform::DestroyLock(m_audio_lock);
    platform::DestroySignal(m_room_signal);
    platform::DestroySignal(m_video_work_signal);
    platform::DestroySignal(m_audio_work_signal);
    delete m_statistics;
    delete m_failure_reason;
    delete m_audience_list;
    delete m_preview;
    trace::WriteAscii("CLorrimat::~CLorrimat");
}

void CVantrope::PrepareEncodeCtx() {
    m_video_thread = nullptr;
    m_audio_thread = nullptr;
    m_running = 1;
    m_video_frames = 0;
    m_pts_video_last = 0;
    m_pts_audio_last = 0;
    m_preview_on = 0;
    m_sdk_module = nullptr;
    m_picture_quality[0] = 0;
    m_audience[0] = 0;
    m_output_path[0] = 0;
    m_stop = 0;
    m_has_audio = 1;
    m_has_video = 0;
    m_flush_video = 0;
    m_flush_audio = 0;
    m_video_width = 320;
    m_video_height = 240;
    m_video_fps = 25.0f;
    m_video_format = VT_VIDEO_RGB32;
    m_pin_width = 0;
    m_pin_height = 0;
    m_audio_channels = 2;
    m_sample_rate = 44100;
    m_last_error = 0;
    m_job_factory = nullptr;
    m_job = nullptr;
    m_log_writer = nullptr;
    m_log_system = nullptr;
    m_allocator = nullptr;
    m_audio_pin = nullptr;
    m_video_pin = nullptr;
    m_event_sink = nullptr;
    m_preview = nullptr;
    m_video_frames_at_rate = 0;
    m_video_rate_start_ms = 0.0;
    m_video_rate_in_force = 0.0f;
    m_audio_bytes_sent = 0;
    m_video_thread_owned = nullptr;
    m_audio_thread_owned = nullptr;
    m_encode_started = 0;
    m_video_open = 0;
    m_audio_open = 0;
    m_event_sink_subscribed = 0;
    m_output_path_refusal = 0;
    m_audience_refusal = 0;
    m_picture_quality_refusal = 0;
    m_job_event_bound_ms = CSampleEventSink::kEventBoundMs;
    m_quiet_stream_bound_ms = producer::kQuietStreamBoundMs;
    m_pin_lock = platform::CreateLock();
    m_video_lock = platform::CreateLock();
    m_audio_lock = platform::CreateLock();
    m_room_signal = platform::CreateSignal();
    m_video_work_signal = platform::CreateSignal();
    m_audio_work_signal = platform::CreateSignal();
    m_statistics = new feed::FeedStatistics;
    m_failed_step = 0;
    m_failure_reason = new job_report::FailureReason;
    m_audience_list = new sdk_questions::AudienceList;
    m_calls_inside = 0;
    m_destroying = 0;
    m_video_codec[0] = 0;
    m_video_codec_refusal = 0;
}

// Stores a setter's text. A refused call records its code and is kept as
// the setting's refusal, so that Encode does not go on with the earlier or
// the default value; a stored text clears it. With no code for an empty
// text, a null or empty one changes nothing, an earlier refusal included.
template <std::size_t N>
static void StoreSetting(VtChar (&field)[N], const VtChar* text, unsigned int empty_code, unsigned int too_long_code,
                         unsigned int& last_error, unsigned int& refusal) {
    switch (text_field::Copy(field, text)) {
        case text_field::CopyResult::kEmpty:
            if (empty_code != 0) {
                last_error = empty_code;
                refusal = empty_code;
            }
            break;
        case text_field::CopyResult::kTooLong:
            last_error = too_long_code;
            refusal = too_long_code;
            break;
        case text_field::CopyResult::kCopied:
            refusal = 0;
            break;
    }
}

int CVantrope::SetOutputPath(const VtChar* path) {
    StoreSetting(m_output_path, path, error_code::kOutputPathEmpty, error_code::kOutputPathTooLong, m_last_error,
                 m_output_path_refusal);
    return 1;
}

int CVantrope::SetVideoSize(int width, int height) {
    m_video_width = width;
    m_video_height = height;
    return 1;
}

void CVantrope::SetVideoFps(float fps) { shared::Store(m_video_fps, fps); }

// Once Encode has begun the SDK has the layout: a change would make every
// later push the wrong one.
int CVantrope::SetVideoFormat(int format) {
    if ((format != VT_VIDEO_RGB32 && format != VT_VIDEO_YUV420) || shared::Load(m_encode_started) != 0) {
        return 0;
    }
    shared::Store(m_video_format, format);
    return 1;
}

void CVantrope::SetAudiences(const VtChar* name) {
    StoreSetting(m_audience, name, 0, error_code::kAudienceTooLong, m_last_error, m_audience_refusal);
}

void CVantrope::SetPictureQuality(const VtChar* name) {
    StoreSetting(m_picture_quality, name, 0, error_code::kPictureQualityTooLong, m_last_error,
                 m_picture_quality_refusal);
}

// The name goes to the SDK as it is, narrow text; none leaves the audience's
// own codec. Once Encode has begun the SDK has chosen.
int CVantrope::SetVideoCodec(const char* name) {
    if (shared::Load(m_encode_started) != 0) {
        return 0;
    }
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length >= sizeof m_video_codec) {
        shared::Store(m_last_error, error_code::kVideoCodecTooLong);
        m_video_codec_refusal = error_code::kVideoCodecTooLong;
        return 0;
    }
    std::memcpy(m_video_codec, length != 0 ? name : "", length + 1);
    m_video_codec_refusal = 0;
    return 1;
}

void CVantrope::FlushAudio() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    shared::Store(m_flush_audio, 1);
    SignalFlagChange();
}

void CVantrope::FlushVideo() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    shared::Store(m_flush_video, 1);
    SignalFlagChange();
}

void CVantrope::Stop() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    shared::Store(m_stop, 1);
    SignalFlagChange();
}

int CVantrope::DetectEncodeDone() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    void* thread = shared::Load(m_video_thread);
    if (thread == nullptr) {
        return 1;
    }
    if (!platform::ThreadHasEnded(thread)) {
        return 0;
    }
    shared::Store(m_video_thread, static_cast<void*>(nullptr));
    trace::WriteAscii("DetectEncodeDone OK");
    return 1;
}

long long CVantrope::GetEncodedTimeStamp() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    return shared::Load(m_pts_video_last);
}

unsigned int CVantrope::GetLastError() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    return shared::Load(m_last_error);
}

unsigned int CVantrope::GetFailedStep() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    return shared::Load(m_failed_step);
}

const char* CVantrope::GetFailureReason() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    return m_failure_reason->Text();
}
