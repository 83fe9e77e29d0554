/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sample_event_sink.h"

#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"

// A new sink counts no reference: its creator must call AddRef before a QueryInterface and Release
// pair runs, or that Release deletes the sink.
CSampleEventSink::CSampleEventSink() : events_(platform::CreateSignal()) {}

CSampleEventSink::~CSampleEventSink() { platform::DestroySignal(events_); }

producer::Status VT_STDCALL CSampleEventSink::QueryInterface(const producer::Guid* iid, void** out) {
    if (out == nullptr) {
        return producer::kNullPointer;
    }
    // On this path *out is left untouched, so a caller must go by the status and not by the
    // pointer.
    if (iid == nullptr || *iid != producer::IJobEventSink::kIid) {
        return producer::kFail;
    }
    AddRef();
    *out = static_cast<producer::IJobEventSink*>(this);
    return producer::kOk;
}

std::uint32_t VT_STDCALL CSampleEventSink::AddRef() { return shared::Increment(reference_count_); }

// The count left is the one this decrement produced: reading the field again
// could read a sink that another thread's last Release has just deleted.
std::uint32_t VT_STDCALL CSampleEventSink::Release() {
    const std::uint32_t left = shared::Decrement(reference_count_);
    if (left == 0) {
        delete this;
    }
    return left;
}

producer::Status VT_STDCALL CSampleEventSink::OnEvent(std::int32_t event, std::int32_t, std::int32_t, std::int32_t) {
    if (event == producer::kEventEncodingStarted) {
        shared::Store(started_, 1);
    } else if (event == producer::kEventEncodingFinished) {
        trace::WriteAscii("CSampleEventSink......<><><><<><>eEventEncodingFinished");
        shared::Store(finished_, 1);
    }
    // Raised for other events too: a waiter that wakes without its flag set just looks again and
    // goes back to sleep.
    platform::RaiseSignal(events_);
    return producer::kOk;
}

bool CSampleEventSink::Started() const { return shared::Load(started_) != 0; }

bool CSampleEventSink::Finished() const { return shared::Load(finished_) != 0; }

bool CSampleEventSink::Await(bool (CSampleEventSink::*reported)() const, unsigned int bound_ms) const {
    const unsigned long long start = platform::MonotonicMs();
    for (;;) {
        // The count is taken before the flag is read. An event landing between that look and the
        // sleep then belongs to a count later than `seen`; read the other way round, it could go
        // unnoticed until the sleep ran out.
        const unsigned int seen = platform::SignalCount(events_);
        if ((this->*reported)()) {
            return true;
        }
        const unsigned long long waited = platform::MonotonicMs() - start;
        // Tested after the flag, so a bound of 0 still gets one look. It also keeps the
        // subtraction below from wrapping.
        if (waited >= bound_ms) {
            return false;
        }
        const unsigned long long left = bound_ms - waited;
        // The last sleep is cut to what remains: with a bound of 30000 ms and 29400 waited, it is
        // 600 ms and not 1000.
        platform::WaitSignal(events_, seen, static_cast<unsigned int>(left < kEventPollMs ? left : kEventPollMs));
    }
}

bool CSampleEventSink::AwaitStarted(unsigned int bound_ms) const { return Await(&CSampleEventSink::Started, bound_ms); }

bool CSampleEventSink::AwaitFinished(unsigned int bound_ms) const {
    return Await(&CSampleEventSink::Finished, bound_ms);
}
