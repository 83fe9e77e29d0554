/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * CSampleEventSink: the library's own event sink, subscribed to the job's
 * events. It records that encoding has started and that it has finished;
 * Encode and the video writer wait for these flags, woken when one is set,
 * each wait bounded.
 */
#ifndef VANTROPEU_SDK_SAMPLE_EVENT_SINK_H
#define VANTROPEU_SDK_SAMPLE_EVENT_SINK_H

#include <cstdint>

#include "producer_sdk.h"

struct VtSignal;

class CSampleEventSink final : public producer::IJobEventSink {
public:
    // The longest sleep between two looks at a flag.
    static constexpr unsigned int kEventPollMs = 1000;
    // How long the job may take to report an event before the wait fails.
    static constexpr unsigned int kEventBoundMs = 30000;

    CSampleEventSink();
    CSampleEventSink(const CSampleEventSink&) = delete;
    CSampleEventSink& operator=(const CSampleEventSink&) = delete;

    producer::Status VT_STDCALL QueryInterface(const producer::Guid* iid, void** out) override;
    std::uint32_t VT_STDCALL AddRef() override;
    std::uint32_t VT_STDCALL Release() override;
    producer::Status VT_STDCALL OnEvent(std::int32_t event, std::int32_t word1, std::int32_t word2,
                                        std::int32_t word3) override;

    // Each read sees the flag afresh, whatever thread the SDK delivered on.
    bool Started() const;
    bool Finished() const;

    // Wait until the flag is set, looking at once and then at least every
    // kEventPollMs; false when `bound_ms` passed first.
    bool AwaitStarted(unsigned int bound_ms) const;
    bool AwaitFinished(unsigned int bound_ms) const;

private:
    ~CSampleEventSink();  // deleted only by its last Release
    bool Await(bool (CSampleEventSink::*reported)() const, unsigned int bound_ms) const;

    std::uint32_t reference_count_ = 0;
    std::int32_t started_ = 0;
    std::int32_t finished_ = 0;
    VtSignal* events_;  // raised after each flag is set: the waits look again
};

#endif
