/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The subscribers of one job's events. Each subscribed sink is held with a
 * reference until it is unsubscribed or the hub ends; events are delivered
 * outside the lock, each sink held for the call, so that a sink may
 * unsubscribe or be released from any thread meanwhile.
 */
#ifndef VANTROPEU_PRODUCER_EVENT_HUB_H
#define VANTROPEU_PRODUCER_EVENT_HUB_H

#include <mutex>
#include <vector>

#include "com_object.h"

namespace encsession {

class EventHub {
public:
    EventHub() = default;
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;
    ~EventHub();

    Status Subscribe(producer::IJobEventSink* sink);
    Status Unsubscribe(producer::IJobEventSink* sink);
    void Deliver(std::int32_t event);

private:
    std::mutex mutex_;
    std::vector<producer::IJobEventSink*> sinks_;
};

}  // namespace encsession

#endif
