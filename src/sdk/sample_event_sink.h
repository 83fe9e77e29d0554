/*
 * CSampleEventSink: the library's own event sink, subscribed to the job's
 * events. It records that encoding has started and that it has finished;
 * Encode and the video writer poll these flags.
 */
#ifndef VANTROPEU_SDK_SAMPLE_EVENT_SINK_H
#define VANTROPEU_SDK_SAMPLE_EVENT_SINK_H

#include <cstdint>

#include "producer_sdk.h"

class CSampleEventSink final : public producer::IJobEventSink {
public:
    CSampleEventSink() = default;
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

private:
    ~CSampleEventSink() = default;  // deleted only by its last Release

    std::uint32_t reference_count_ = 0;
    std::int32_t started_ = 0;
    std::int32_t finished_ = 0;
};

#endif
