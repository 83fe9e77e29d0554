/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Encode: refuses a second encode of the object, a refused setting still in
 * force and a second encoder of the process; runs the nine set-up steps,
 * starts the job, waits (bounded) for it to report that it started, creates
 * the sample allocator, empties the queues and starts the writer threads.
 */
#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../feed/feed_owner.h"
#include "../feed/media_timeline.h"
#include "../feed/queue_limits.h"
#include "../platform/platform.h"
#include "../sdk/job_report.h"
#include "../sdk/sample_event_sink.h"
#include "producer_sdk.h"

namespace {

struct SetupStep {
    int (CVantrope::*run)();
    unsigned int step_code;  // what GetFailedStep reports when the step fails
};

// The steps' own refusals, made before the SDK was handed the value: the
// SDK has no words for them.
bool RefusedBeforeTheSdk(unsigned int code) {
    return code == error_code::kVideoSizeInvalid || code == error_code::kOutputPathUnconvertible ||
           code == error_code::kAudienceUnconvertible;
}

}  // namespace

int CVantrope::Encode(int has_audio, VtEncodeCallback) {
    // Before anything is written: the first encode may still be running.
    if (shared::Load(m_encode_started) != 0) {
        shared::Store(m_last_error, error_code::kEncodeAgain);
        trace::WriteAscii("Encode failed: this object has already encoded!");
        return 0;
    }
    shared::Store(m_failed_step, 0u);
    m_failure_reason->Forget();
    shared::Store(m_has_video, 1);
    shared::Store(m_has_audio, has_audio);

    const char* setter = nullptr;
    const unsigned int refusal = RefusedSetting(&setter);
    if (refusal != 0) {
        shared::Store(m_last_error, refusal);
        trace::Format(260, "Encode failed: the last %s was refused!", setter);
        return 0;
    }
    // A rate that gives no frame duration would stamp nothing sensible.
    if (!feed::IsUsableFrameRate(shared::Load(m_video_fps))) {
        shared::Store(m_last_error, error_code::kFrameRateUnusable);
        trace::WriteAscii("Encode failed: unusable frame rate!");
        return 0;
    }
    if (!feed::ClaimFeed(this)) {
        shared::Store(m_last_error, error_code::kFeedTaken);
        trace::WriteAscii("Encode failed: another encoder of this process is encoding!");
        return 0;
    }
    const int result = StartEncode();
    if (result != 1) {
        feed::ReleaseFeed(this);
    }
    return result;
}

// The code of the first setter whose last call was refused, or 0.
unsigned int CVantrope::RefusedSetting(const char** setter) const {
    const struct {
        unsigned int CVantrope::*refusal;
        const char* setter;
    } kSettings[] = {
        {&CVantrope::m_output_path_refusal, "SetOutputPath"},
        {&CVantrope::m_audience_refusal, "SetAudiences"},
        {&CVantrope::m_picture_quality_refusal, "SetPictureQuality"},
        {&CVantrope::m_video_codec_refusal, "SetVideoCodec"},
    };
    for (const auto& setting : kSettings) {
        if (this->*setting.refusal != 0) {
            *setter = setting.setter;
            return this->*setting.refusal;
        }
    }
    return 0;
}

// Everything after the guards; the feed is this object's. On every failure
// what was built is given up at once.
int CVantrope::StartEncode() {
    static const SetupStep kSteps[] = {
        {&CVantrope::SetupDLLPaths, error_code::kStepSetupDllPaths},
        {&CVantrope::InitializeLogSystem, error_code::kStepInitializeLogSystem},
        {&CVantrope::CreateJob, error_code::kStepCreateJob},
        {&CVantrope::SetupInput, error_code::kStepSetupInput},
        {&CVantrope::SetupPrefilters, error_code::kStepSetupPrefilters},
        {&CVantrope::SetupDestination, error_code::kStepSetupDestination},
        {&CVantrope::SetupMediaProfile, error_code::kStepSetupMediaProfile},
        {&CVantrope::SetupAudiences, error_code::kStepSetupAudiences},
        {&CVantrope::SetupJob, error_code::kStepSetupJob},
    };
    for (const SetupStep& step : kSteps) {
        const unsigned int code_before = shared::Load(m_last_error);
        if ((this->*step.run)() < 0) {
            const unsigned int code = shared::Load(m_last_error);
            if (code == code_before || !RefusedBeforeTheSdk(code)) {
                m_failure_reason->Ask(m_job);
            }
            shared::Store(m_failed_step, step.step_code);
            trace::Format(64, "%s failed!", ErrorStep(step.step_code));
            GiveUpSdk();
            return 0;
        }
    }

    const producer::Status started = m_job->Start(0);
    if (started < 0) {
        m_failure_reason->Ask(m_job);
        shared::Store(m_last_error, error_code::kJobStart);
        GiveUpSdk();
        return started;
    }
    if (!m_event_sink->AwaitStarted(m_job_event_bound_ms)) {
        m_failure_reason->Ask(m_job);
        shared::Store(m_last_error, error_code::kJobStartedTimeout);
        trace::WriteAscii("Encode failed: the job did not report that it started!");
        GiveUpSdk();
        return 0;
    }
    const producer::Status allocated = producer::CreateObject(m_job_factory, &m_allocator);
    if (allocated < 0) {
        m_allocator = nullptr;
        m_failure_reason->Ask(m_job);
        shared::Store(m_last_error, error_code::kAllocator);
        GiveUpSdk();
        return allocated;
    }

    shared::Store(m_stop, 0);
    shared::Store(m_running, 1);
    feed::DiscardQueuedPackets();
    if (StartWriters() < 0) {
        GiveUpSdk();
        return 0;
    }
    // A stream flushed before the start ends at once and refuses every push:
    // said here, so that a file without that stream is no silent surprise.
    if (shared::Load(m_flush_video) != 0) {
        trace::WriteAscii("Encode: video was flushed before Encode, its stream ends at once");
    }
    if (shared::Load(m_has_audio) != 0 && shared::Load(m_flush_audio) != 0) {
        trace::WriteAscii("Encode: audio was flushed before Encode, its stream ends at once");
    }
    return 1;
}

// Both handles are stored before the video writer, which waits for the audio
// writer at its end, can run: the audio writer starts first. Pushes are taken
// from the moment both writers run.
int CVantrope::StartWriters() {
    shared::Store(m_video_open, 1);
    shared::Store(m_audio_open, shared::Load(m_has_audio) != 0 ? 1 : 0);
    if (shared::Load(m_has_audio) != 0) {
        void* audio = platform::CreateThread(&CVantrope::ThreadWriteAudioPacket, this);
        if (audio == nullptr) {
            shared::Store(m_last_error, error_code::kAudioThreadCreate);
            trace::WriteAscii("Encode failed: the audio writer could not be started!");
            shared::Store(m_video_open, 0);
            shared::Store(m_audio_open, 0);
            return producer::kFail;
        }
        m_audio_thread_owned = audio;
        shared::Store(m_audio_thread, audio);
    }
    void* video = platform::CreateThread(&CVantrope::ThreadWriteVideoPacket, this);
    if (video == nullptr) {
        shared::Store(m_last_error, error_code::kVideoThreadCreate);
        trace::WriteAscii("Encode failed: the video writer could not be started!");
        // The audio writer, if started, ends at once, closing its stream, and is waited for.
        shared::Store(m_video_open, 0);
        shared::Store(m_running, 0);
        EndWriters();
        return producer::kFail;
    }
    m_video_thread_owned = video;
    shared::Store(m_video_thread, video);
    shared::Store(m_encode_started, 1);
    return producer::kOk;
}
