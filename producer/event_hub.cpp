/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "event_hub.h"

#include <algorithm>

#include "status_codes.h"

namespace encsession {

// Gives back the reference Subscribe took for each sink still listed. No lock is taken, since no
// other call may be running on a hub that is ending.
EventHub::~EventHub() {
    for (producer::IJobEventSink* sink : sinks_) {
        sink->Release();
    }
}

Status EventHub::Subscribe(producer::IJobEventSink* sink) {
    if (sink == nullptr) {
        return producer::kNullPointer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Sinks are compared by address, and one entry each means a single Unsubscribe ends delivery.
    if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) {
        return kInvalidArgument;
    }
    sink->AddRef();
    sinks_.push_back(sink);
    return producer::kOk;
}

Status EventHub::Unsubscribe(producer::IJobEventSink* sink) {
    producer::IJobEventSink* removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find(sinks_.begin(), sinks_.end(), sink);
        if (found == sinks_.end()) {
            return kNotFound;
        }
        removed = *found;
        sinks_.erase(found);
    }
    // Releasing may destroy the sink, whose code could call back into the hub, so the mutex must
    // be free by now.
    removed->Release();
    return producer::kOk;
}

void EventHub::Deliver(std::int32_t event) {
    std::vector<producer::IJobEventSink*> receivers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A sink unsubscribed after this copy can still receive this one event.
        receivers = sinks_;
        for (producer::IJobEventSink* sink : receivers) {
            sink->AddRef();
        }
    }
    for (producer::IJobEventSink* sink : receivers) {
        sink->OnEvent(event, 0, 0, 0);
        sink->Release();
    }
}

}  // namespace encsession
