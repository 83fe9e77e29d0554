/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Teardown of an encode: a writer's failure stopping it, making the writers
 * end, and knowing whether SDK references are still held. Used by the destructor and by the writers'
 * failure paths, so that no thread still runs and nothing stays loaded once
 * the object is gone.
 */
#include "../../include/vantropeu.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "../sdk/job_report.h"

void CVantrope::EndWriters() {
    if (m_video_thread_owned == nullptr && m_audio_thread_owned == nullptr) {
        return;
    }
    // A writer still running stops taking packets and ends its stream.
    shared::Store(m_stop, 1);
    SignalFlagChange();
    for (void** handle : {&m_video_thread_owned, &m_audio_thread_owned}) {
        if (*handle != nullptr) {
            platform::WaitThread(*handle);
            platform::CloseThread(*handle);
            *handle = nullptr;
        }
    }
    shared::Store(m_video_thread, static_cast<void*>(nullptr));
    shared::Store(m_audio_thread, static_cast<void*>(nullptr));
}

bool CVantrope::HoldsSdk() const {
    return m_sdk_module != nullptr || m_job_factory != nullptr || m_job != nullptr || m_log_writer != nullptr ||
           m_log_system != nullptr || m_allocator != nullptr || m_audio_pin != nullptr || m_video_pin != nullptr ||
           m_event_sink != nullptr;
}

// A writer whose SDK call failed stops the encode: the producers refuse
// further pushes and the other writer ends at its next look. The SDK's
// words for it are kept first, so that a host that reads the code finds
// them.
void CVantrope::FailWriter(unsigned int code, const char* trace_text) {
    m_failure_reason->Ask(m_job);
    shared::Store(m_running, 0);
    shared::Store(m_last_error, code);
    SignalFlagChange();
    if (trace_text != nullptr) {
        trace::WriteAscii(trace_text);
    }
}

// Gives up every SDK reference still held and unloads the SDK: after a
// failed start, and in the destructor once no writer runs.
void CVantrope::GiveUpSdk() {
    ReleaseEventSink();
    if (HoldsSdk()) {
        Shutdown();
    }
}

// Every wait of the feed tests flags: producers and writers look again.
void CVantrope::SignalFlagChange() {
    platform::RaiseSignal(m_room_signal);
    platform::RaiseSignal(m_video_work_signal);
    platform::RaiseSignal(m_audio_work_signal);
}
