#include "media_sample.h"

#include <cstring>
#include <new>

#include "status_codes.h"

namespace encsession {

// The converters may read a little beyond the last byte of a frame.
MediaSample::MediaSample(std::uint32_t size)
    : buffer_(new (std::nothrow) unsigned char[size + kSamplePadding]), size_(size) {
    if (buffer_ != nullptr) {
        std::memset(buffer_.get() + size, 0, kSamplePadding);
    }
}

Status MediaSample::QueryInterface(const Guid* iid, void** out) {
    if (out != nullptr && iid != nullptr && *iid == kIidInternalSample) {
        AddRef();
        *out = this;
        return producer::kOk;
    }
    return AnswerQuery(iid, out, {});
}

Status MediaSample::SetFlags(std::uint32_t flags) {
    flags_ = flags;
    return producer::kOk;
}

Status MediaSample::SetTime(std::int64_t start_ms, std::int64_t end_ms) {
    if (end_ms < start_ms) {
        return kInvalidArgument;
    }
    start_ms_ = start_ms;
    end_ms_ = end_ms;
    has_time_ = true;
    return producer::kOk;
}

Ref<MediaSample> MediaSample::FromInterface(producer::IMediaSample* sample) {
    if (sample == nullptr) {
        return Ref<MediaSample>();
    }
    void* own = nullptr;
    if (sample->QueryInterface(&kIidInternalSample, &own) < 0 || own == nullptr) {
        return Ref<MediaSample>();
    }
    return Ref<MediaSample>(static_cast<MediaSample*>(own));
}

Status SampleAllocator::QueryInterface(const Guid* iid, void** out) {
    return AnswerQuery(iid, out, {&producer::kIidSampleAllocator});
}

Status SampleAllocator::GetSample(std::uint32_t size, producer::IMediaSample** sample) {
    if (sample == nullptr) {
        return producer::kNullPointer;
    }
    *sample = nullptr;
    if (size > kMaxSampleBytes) {
        return kInvalidArgument;
    }
    MediaSample* created = new (std::nothrow) MediaSample(size);
    if (created == nullptr || created->GetBuffer() == nullptr) {
        if (created != nullptr) {
            created->Release();
        }
        return kOutOfMemory;
    }
    *sample = created;
    return producer::kOk;
}

}  // namespace encsession
