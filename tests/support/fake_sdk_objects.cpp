/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "fake_sdk_objects.h"

#include <cstring>

namespace fake {

std::atomic<int>& LiveObjects() {
    // A function-local static is built on first use, so the count is ready even for a fake created
    // during static initialisation.
    static std::atomic<int> count{0};
    return count;
}

std::atomic<int> EventSource::unsubscribed{0};

// Occurrences count from 1, separately for each operation; planning the same pair again replaces
// its status.
void FailurePlan::Fail(const std::string& operation, int occurrence, producer::Status status) {
    std::lock_guard<std::mutex> guard(mutex_);
    failures_[{operation, occurrence}] = status;
}

producer::Status FailurePlan::Next(const std::string& operation) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Counting comes before the lookup: a failure planned for occurrence 2 lets the first call
    // through with kOk and fails the second, and the third passes again.
    const int occurrence = ++calls_[operation];
    auto planned = failures_.find({operation, occurrence});
    return planned == failures_.end() ? producer::kOk : planned->second;
}

int FailurePlan::Calls(const std::string& operation) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Looks up with find, since operator[] would insert an entry and cannot be used in a const
    // method.
    auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

std::uint32_t Checksum(const unsigned char* bytes, size_t size) {
    std::uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        // FNV-1a: unsigned arithmetic wraps modulo 2^32, and an empty buffer yields the starting
        // value.
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

producer::Status VT_STDCALL Sample::SetFlags(std::uint32_t flags) {
    const producer::Status status = plan_.Next("Sample.SetFlags");
    // A planned failure leaves the earlier flags in place.
    if (status >= 0) {
        flags_ = flags;
    }
    return status;
}

producer::Status VT_STDCALL Sample::SetTime(std::int64_t start_ms, std::int64_t end_ms) {
    const producer::Status status = plan_.Next("Sample.SetTime");
    if (status >= 0) {
        start_ms_ = start_ms;
        end_ms_ = end_ms;
    }
    return status;
}

RecordedSample Sample::Record() const {
    return {static_cast<std::uint32_t>(buffer_.size()), start_ms_, end_ms_, flags_,
            Checksum(buffer_.data(), buffer_.size())};
}

producer::Status VT_STDCALL Allocator::GetSample(std::uint32_t size, producer::IMediaSample** sample) {
    // On failure no sample is created and the caller's pointer is left untouched.
    const producer::Status status = plan_.Next("Allocator.GetSample");
    if (status < 0) {
        return status;
    }
    *sample = new Sample(size, plan_);
    return producer::kOk;
}

std::atomic<bool>& Pin::Overlapped() {
    static std::atomic<bool> overlapped{false};
    return overlapped;
}

namespace {
std::atomic<int> g_hand_overs{0};
}

producer::Status VT_STDCALL Pin::EncodeSample(producer::IMediaSample* sample) {
    // fetch_add returns the count before this call, so anything but 0 means another hand-over, on
    // whichever pin, is still running.
    if (g_hand_overs.fetch_add(1) != 0) {
        Overlapped() = true;
    }
    const producer::Status status = plan_.Next(name_ + ".EncodeSample");
    // The cast is unchecked: the sample must be a fake Sample.
    RecordedSample record = static_cast<Sample*>(sample)->Record();
    if (status >= 0) {
        std::lock_guard<std::mutex> guard(mutex_);
        samples_.push_back(record);
    }
    g_hand_overs.fetch_sub(1);
    // The hook runs with the mutex released and the hand-over counted out, so it may call Samples
    // or Count without deadlock.
    if (status >= 0 && (record.flags & producer::kSampleEndOfStream) != 0 && hook_ != nullptr) {
        hook_(hook_context_);
    }
    return status;
}

std::vector<RecordedSample> Pin::Samples() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return samples_;
}

size_t Pin::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return samples_.size();
}

}  // namespace fake
