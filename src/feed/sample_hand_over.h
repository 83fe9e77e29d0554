/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The one hand-over that both writers end a send with: an SDK sample of the
 * bytes to send, filled, timed, given to the stream's input pin, and the
 * stream's time stamp moved on for the other writer's pacing. A step that
 * fails fails the writer (CVantrope::FailWriter) with the stream's code for
 * that step. What differs between the streams is stated in a PinHandOver:
 * the pin, whether its calls are serialised with the other pin's, the codes
 * and traces; how the sample is filled, and what is stated on the pin just
 * before the sample, are the writer's (`fill(buffer)`, `announce()`).
 */
#ifndef VANTROPEU_FEED_SAMPLE_HAND_OVER_H
#define VANTROPEU_FEED_SAMPLE_HAND_OVER_H

#include <atomic>
#include <cstdint>

#include "../../include/vantropeu.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "feed_statistics.h"
#include "media_timeline.h"
#include "producer_sdk.h"
#include "sdk_ref.h"

namespace feed {

struct PinHandOver {
    producer::IInputPin* pin;
    bool serialised;      // the pin lock is held around the pin's calls
    long long* last_pts;  // the stream's time stamp, in microseconds
    // The stream's time stamp the other writer's pacing waits for
    // (feed_statistics.h), and the stream's flush: once flushed, every
    // hand-over wakes the other writer, which may wait for this stream to end.
    const std::atomic<long long>* awaited_by_other;
    const int* flushed;
    VtSignal* other_work;  // the other writer's work signal
    // The last-error codes and traces (null: none) of the steps that fail.
    unsigned int get_failure;
    const char* get_trace;
    unsigned int time_failure;
    const char* time_trace;
    unsigned int refused_failure;
    const char* refused_trace;
    const char* sent_trace;  // a format of the time stamp sent
};

}  // namespace feed

template <typename Fill, typename Announce>
int CVantrope::HandSampleToPin(const feed::PinHandOver& to, unsigned int bytes, const feed::SampleTimes& times,
                               Fill fill, Announce announce) {
    producer::SdkRef<producer::IMediaSample> sample;
    if (m_allocator->GetSample(bytes, sample.out()) < 0) {
        FailWriter(to.get_failure, to.get_trace);
        return producer::kFail;
    }
    fill(sample->GetBuffer());
    if (sample->SetTime(times.start_ms, times.end_ms) < 0) {
        sample.Reset();
        FailWriter(to.time_failure, to.time_trace);
        return producer::kFail;
    }
    if (to.serialised) {
        platform::EnterLock(m_pin_lock);
    }
    announce();
    const producer::Status accepted = to.pin->EncodeSample(sample.get());
    if (to.serialised) {
        platform::LeaveLock(m_pin_lock);
    }
    if (accepted < 0) {
        sample.Reset();
        FailWriter(to.refused_failure, to.refused_trace);
        return accepted;
    }
    const long long pts = times.end_ms * 1000;
    shared::Store(*to.last_pts, pts);
    if (pts >= to.awaited_by_other->load() || shared::Load(*to.flushed) != 0) {
        platform::RaiseSignal(to.other_work);  // the other writer's pacing looks again
    }
    sample.Reset();
    trace::Format(1024, to.sent_trace, pts);
    return producer::kOk;
}

#endif
