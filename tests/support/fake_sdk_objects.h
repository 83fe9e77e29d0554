/* SPDX-License-Identifier: LGPL-2.1-or-later */
// In-process stand-ins for the SDK objects the writer threads use: a sample
// allocator, samples, two input pins and a job with its event source. Tests
// place them in the encoder's fields and run the writers against them.
#ifndef VANTROPEU_TESTS_SUPPORT_FAKE_SDK_OBJECTS_H
#define VANTROPEU_TESTS_SUPPORT_FAKE_SDK_OBJECTS_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "producer_sdk.h"
#include "ref_counted.h"

namespace fake {

// Every fake object adds itself here while it lives.
std::atomic<int>& LiveObjects();

// Which call of which operation fails with which status.
class FailurePlan {
public:
    void Fail(const std::string& operation, int occurrence, producer::Status status);
    // Counts the call; the planned status, or kOk.
    producer::Status Next(const std::string& operation);
    int Calls(const std::string& operation) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> calls_;
    std::map<std::pair<std::string, int>, producer::Status> failures_;
};

struct RecordedSample {
    std::uint32_t size;
    std::int64_t start_ms;
    std::int64_t end_ms;
    std::uint32_t flags;
    std::uint32_t checksum;
};

// Counted like every SDK object, and counted in LiveObjects while it lives.
template <typename Interface>
class Counted : public producer::RefCounted<Interface> {
public:
    Counted() { ++LiveObjects(); }
    ~Counted() override { --LiveObjects(); }
};

class Sample : public Counted<producer::IMediaSample> {
public:
    Sample(std::uint32_t size, FailurePlan& plan) : buffer_(size), plan_(plan) {}
    unsigned char* VT_STDCALL GetBuffer() override { return buffer_.data(); }
    producer::Status VT_STDCALL SetFlags(std::uint32_t flags) override;
    producer::Status VT_STDCALL SetTime(std::int64_t start_ms, std::int64_t end_ms) override;
    RecordedSample Record() const;

private:
    std::vector<unsigned char> buffer_;
    FailurePlan& plan_;
    std::uint32_t flags_ = 0;
    std::int64_t start_ms_ = -1;
    std::int64_t end_ms_ = -1;
};

class Allocator : public Counted<producer::ISampleAllocator> {
public:
    explicit Allocator(FailurePlan& plan) : plan_(plan) {}
    producer::Status VT_STDCALL GetSample(std::uint32_t size, producer::IMediaSample** sample) override;

private:
    FailurePlan& plan_;
};

class Pin : public Counted<producer::IInputPin> {
public:
    using EndOfStreamHook = void (*)(void* context);
    Pin(std::string name, FailurePlan& plan) : name_(std::move(name)), plan_(plan) {}
    producer::Status VT_STDCALL EncodeSample(producer::IMediaSample* sample) override;
    producer::Status VT_STDCALL SetOption(std::int32_t) override { return producer::kOk; }
    std::vector<RecordedSample> Samples() const;
    size_t Count() const;
    // Called (on the writer's thread) after an end-of-stream sample was accepted.
    void OnEndOfStream(EndOfStreamHook hook, void* context) {
        hook_ = hook;
        hook_context_ = context;
    }
    // Set when two hand-overs, to any pins, were ever in progress at once.
    static std::atomic<bool>& Overlapped();

private:
    std::string name_;
    FailurePlan& plan_;
    mutable std::mutex mutex_;
    std::vector<RecordedSample> samples_;
    EndOfStreamHook hook_ = nullptr;
    void* hook_context_ = nullptr;
};

class EventSource : public Counted<producer::IJobEventSource> {
public:
    producer::Status VT_STDCALL Subscribe(producer::IJobEventSink*) override { return producer::kOk; }
    producer::Status VT_STDCALL Unsubscribe(producer::IJobEventSink*) override {
        ++unsubscribed;
        return producer::kOk;
    }
    static std::atomic<int> unsubscribed;
};

// Only the event source is used by the writers' end of the stream.
class Job : public Counted<producer::IEncodingJob> {
public:
    producer::Status VT_STDCALL GetFlag(const char*, std::int32_t*) override { return producer::kFail; }
    producer::Status VT_STDCALL SetFlag(const char*, std::int32_t) override { return producer::kFail; }
    producer::Status VT_STDCALL SetDouble(const char*, double) override { return producer::kFail; }
    producer::Status VT_STDCALL GetString(const char*, const char**) override { return producer::kFail; }
    producer::Status VT_STDCALL SetString(const char*, const char*) override { return producer::kFail; }
    producer::Status VT_STDCALL GetPropertyObject(const char*, producer::IBase**) override { return producer::kFail; }
    producer::Status VT_STDCALL Start(std::int32_t) override { return producer::kFail; }
    producer::Status VT_STDCALL GetInput(producer::IMediaInput**) override { return producer::kFail; }
    producer::Status VT_STDCALL SetInput(producer::IMediaInput*) override { return producer::kFail; }
    producer::Status VT_STDCALL AddOutputProfile(producer::IOutputProfile*) override { return producer::kFail; }
    producer::Status VT_STDCALL GetOutputProfile(producer::Count, producer::IOutputProfile**) override {
        return producer::kFail;
    }
    producer::Status VT_STDCALL Commit(producer::IBase**) override { return producer::kFail; }
    producer::Status VT_STDCALL GetEventSource(producer::IJobEventSource** source) override {
        *source = new EventSource;
        return producer::kOk;
    }
};

std::uint32_t Checksum(const unsigned char* bytes, size_t size);

}  // namespace fake

#endif
