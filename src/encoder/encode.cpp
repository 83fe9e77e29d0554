/*
 * Encode: runs the nine set-up steps, starts the job, waits for it to
 * report that it started, creates the sample allocator, empties the queues
 * and starts the writer threads.
 */
#include "../../include/vantropeu.h"
#include "../feed/media_timeline.h"
#include "../feed/poll_intervals.h"
#include "../feed/queue_limits.h"
#include "../platform/platform.h"
#include "../sdk/producer_sdk.h"
#include "../sdk/sample_event_sink.h"
#include "error_codes.h"
#include "shared_field.h"
#include "trace.h"

namespace {

struct SetupStep {
    int (CVantrope::*run)();
    const char* failure_trace;
};

}  // namespace

int CVantrope::Encode(int has_audio, VtEncodeCallback) {
    shared::Store(m_has_video, 1);
    shared::Store(m_has_audio, has_audio);

    // A rate that gives no frame duration would stamp nothing sensible.
    if (!feed::IsUsableFrameRate(shared::Load(m_video_fps))) {
        shared::Store(m_last_error, error_code::kFrameRateUnusable);
        trace::WriteAscii("Encode failed: unusable frame rate!");
        return 0;
    }

    static const SetupStep kSteps[] = {
        {&CVantrope::SetupDLLPaths, "SetupDLLPaths failed!"},
        {&CVantrope::InitializeLogSystem, "InitializeLogSystem failed!"},
        {&CVantrope::CreateJob, "CreateJob failed!"},
        {&CVantrope::SetupInput, "SetupInput failed!"},
        {&CVantrope::SetupPrefilters, "SetupPrefilters failed!"},
        {&CVantrope::SetupDestination, "SetupDestination failed!"},
        {&CVantrope::SetupMediaProfile, "SetupMediaProfile failed!"},
        {&CVantrope::SetupAudiences, "SetupAudiences failed!"},
        {&CVantrope::SetupJob, "SetupJob failed!"},
    };
    for (const SetupStep& step : kSteps) {
        if ((this->*step.run)() < 0) {
            trace::WriteAscii(step.failure_trace);
            GiveUpSdk();
            return 0;
        }
    }

    const producer::Status started = m_job->Start(0);
    if (started < 0) {
        shared::Store(m_last_error, error_code::kJobStart);
        GiveUpSdk();
        return started;
    }
    while (!m_event_sink->Started()) {
        platform::Sleep(feed::kJobEventPollMs);
    }
    const producer::Status allocated =
        m_job_factory->Create(&producer::kIidSampleAllocator, reinterpret_cast<void**>(&m_allocator));
    if (allocated < 0) {
        m_allocator = nullptr;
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
    return 1;
}

// Both handles are stored before the video writer, which waits for the audio
// writer at the end of the stream, can run: the audio writer starts first.
int CVantrope::StartWriters() {
    if (shared::Load(m_has_audio) != 0) {
        void* audio = platform::CreateThread(&CVantrope::ThreadWriteAudioPacket, this);
        if (audio == nullptr) {
            shared::Store(m_last_error, error_code::kAudioThreadCreate);
            trace::WriteAscii("Encode failed: the audio writer could not be started!");
            return producer::kFail;
        }
        m_audio_thread_owned = audio;
        shared::Store(m_audio_thread, audio);
    }
    void* video = platform::CreateThread(&CVantrope::ThreadWriteVideoPacket, this);
    if (video == nullptr) {
        shared::Store(m_last_error, error_code::kVideoThreadCreate);
        trace::WriteAscii("Encode failed: the video writer could not be started!");
        // The audio writer, if started, ends at once and is waited for.
        shared::Store(m_running, 0);
        EndWriters();
        return producer::kFail;
    }
    m_video_thread_owned = video;
    shared::Store(m_video_thread, video);
    return producer::kOk;
}
