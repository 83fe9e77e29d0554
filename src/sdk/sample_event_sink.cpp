#include "sample_event_sink.h"

#include "../encoder/shared_field.h"
#include "../encoder/trace.h"

producer::Status VT_STDCALL CSampleEventSink::QueryInterface(const producer::Guid* iid, void** out) {
    if (out == nullptr) {
        return producer::kNullPointer;
    }
    if (iid == nullptr || *iid != producer::kIidJobEventSink) {
        return producer::kFail;
    }
    AddRef();
    *out = static_cast<producer::IJobEventSink*>(this);
    return producer::kOk;
}

std::uint32_t VT_STDCALL CSampleEventSink::AddRef() { return shared::Increment(reference_count_); }

std::uint32_t VT_STDCALL CSampleEventSink::Release() {
    if (shared::Decrement(reference_count_) == 0) {
        delete this;
        return 0;
    }
    return shared::Load(reference_count_);
}

producer::Status VT_STDCALL CSampleEventSink::OnEvent(std::int32_t event, std::int32_t, std::int32_t,
                                                      std::int32_t) {
    if (event == producer::kEventEncodingStarted) {
        shared::Store(started_, 1);
    } else if (event == producer::kEventEncodingFinished) {
        trace::WriteAscii("CSampleEventSink......<><><><<><>eEventEncodingFinished");
        shared::Store(finished_, 1);
    }
    return producer::kOk;
}

bool CSampleEventSink::Started() const { return shared::Load(const_cast<std::int32_t&>(started_)) != 0; }

bool CSampleEventSink::Finished() const { return shared::Load(const_cast<std::int32_t&>(finished_)) != 0; }
