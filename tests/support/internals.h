/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Test access to the encoder object's private fields and steps.
#ifndef VANTROPEU_TESTS_SUPPORT_INTERNALS_H
#define VANTROPEU_TESTS_SUPPORT_INTERNALS_H

#include <atomic>
#include <string>
#include <vector>

#include "feed/stream_feed.h"
#include "vantropeu.h"

// Fields that the library's threads share are read and written whole, as
// the library itself does, so that tests add no data race of their own.
template <typename T>
T Read(const T& field) {
    // std::atomic_ref needs a non-const object here, hence the cast; load() leaves the field
    // unchanged. T must be trivially copyable.
    return std::atomic_ref<T>(const_cast<T&>(field)).load();
}
template <typename T, typename V>
void Write(T& field, V value) {
    // The value takes the field's own type before the store, so a plain 1 can be written to a
    // field of another arithmetic type.
    std::atomic_ref<T>(field).store(static_cast<T>(value));
}

// Holds a reference and no state of its own, so the encoder must outlive it, and two of these on
// one encoder see the same fields.
class CVantropeInternals {
public:
    explicit CVantropeInternals(CVantrope& encoder) : e(encoder) {}
    CVantrope& e;

    // Private steps.
    int SetupDLLPaths() { return e.SetupDLLPaths(); }
    // A negative status means failure, and RunSteps stops at the first one. Called directly,
    // nothing enforces the order of the steps, which StepIndex gives.
    int InitializeLogSystem() { return e.InitializeLogSystem(); }
    int CreateJob() { return e.CreateJob(); }
    int SetupInput() { return e.SetupInput(); }
    int SetupPrefilters() { return e.SetupPrefilters(); }
    int SetupDestination() { return e.SetupDestination(); }
    int SetupMediaProfile() { return e.SetupMediaProfile(); }
    int SetupAudiences() { return e.SetupAudiences(); }
    int SetupJob() { return e.SetupJob(); }
    int Shutdown() { return e.Shutdown(); }
    int StartWriters() { return e.StartWriters(); }
    feed::StreamFeed VideoFeed() { return e.VideoFeed(); }
    // Pushes are taken as during an encode, with no writer taking them.
    void TakePushesAsEncoding() {
        // Three separate atomic stores, so another thread may see the encode started before both
        // streams are open; call this before the pushes begin. No thread is started here.
        Write(e.m_encode_started, 1);
        Write(e.m_video_open, 1);
        Write(e.m_audio_open, 1);
    }

    // Fields, by reference.
    void*& video_thread() { return e.m_video_thread; }
    void*& audio_thread() { return e.m_audio_thread; }
    // The reference alone does not make an access atomic. For a field that a running library
    // thread also uses, go through the helpers above, as in Read(in.running()) or
    // Write(in.running(), 0).
    int& running() { return e.m_running; }
    long long& video_frames() { return e.m_video_frames; }
    long long& pts_video_last() { return e.m_pts_video_last; }
    long long& pts_audio_last() { return e.m_pts_audio_last; }
    int& preview_on() { return e.m_preview_on; }
    void*& sdk_module() { return e.m_sdk_module; }
    // This pointer and the two below come back by value: the characters can be changed through
    // them, but the field cannot be pointed elsewhere. They carry no length, so the writer must
    // keep within the buffer.
    VtChar* picture_quality() { return e.m_picture_quality; }
    VtChar* audience() { return e.m_audience; }
    VtChar* output_path() { return e.m_output_path; }
    int& stop() { return e.m_stop; }
    int& has_audio() { return e.m_has_audio; }
    int& has_video() { return e.m_has_video; }
    int& flush_video() { return e.m_flush_video; }
    int& flush_audio() { return e.m_flush_audio; }
    int& video_width() { return e.m_video_width; }
    int& video_height() { return e.m_video_height; }
    float& video_fps() { return e.m_video_fps; }
    int& audio_channels() { return e.m_audio_channels; }
    int& sample_rate() { return e.m_sample_rate; }
    unsigned int& last_error() { return e.m_last_error; }
    // These are raw pointers: assigning through the reference calls neither AddRef nor Release, so
    // a test that replaces or clears one must balance the count itself. FieldReferences counts one
    // reference for each that is not null.
    producer::IJobFactory*& job_factory() { return e.m_job_factory; }
    producer::IEncodingJob*& job() { return e.m_job; }
    producer::ILogWriter*& log_writer() { return e.m_log_writer; }
    producer::ILogSystem*& log_system() { return e.m_log_system; }
    producer::ISampleAllocator*& allocator() { return e.m_allocator; }
    producer::IInputPin*& audio_pin() { return e.m_audio_pin; }
    producer::IInputPin*& video_pin() { return e.m_video_pin; }
    CSampleEventSink*& event_sink() { return e.m_event_sink; }
    CDibPreview*& preview() { return e.m_preview; }
    int& encode_started() { return e.m_encode_started; }
    VtLock* audio_lock() { return e.m_audio_lock; }
    VtLock* video_lock() { return e.m_video_lock; }
    int& event_sink_subscribed() { return e.m_event_sink_subscribed; }
    unsigned int& job_event_bound_ms() { return e.m_job_event_bound_ms; }
    unsigned int& quiet_stream_bound_ms() { return e.m_quiet_stream_bound_ms; }
    // What the feed counts; its clock may be steered before the encode starts.
    feed::FeedStatistics& statistics() { return *e.m_statistics; }
};

#endif
