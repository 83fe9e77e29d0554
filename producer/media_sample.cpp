/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "media_sample.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "encode_session.h"
#include "status_codes.h"

namespace encsession {

namespace {

// Samples outside the hand-over queue at once: the library's writers' and
// the pins' own.
constexpr std::size_t kSamplesOutsideTheQueue = 4;
// Lets the buffers of a full queue, and of the few samples outside it, all come back without one
// being freed.
constexpr std::size_t kMaxPooledBuffers = kMaxQueuedSamples + kSamplesOutsideTheQueue;
constexpr std::uint64_t kMaxPooledBytes = kMaxQueuedBytes;

}  // namespace

// ---- SampleBufferPool ----

SampleBufferPool::~SampleBufferPool() {
    // Each sample shares ownership of the pool, so by now no sample is left and every pooled
    // buffer is in the free list.
    for (const Buffer& buffer : free_) {
        delete[] buffer.data;
    }
}

SampleBufferPool::Buffer SampleBufferPool::Take(std::uint32_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The smallest free buffer that holds size, unless it is more than
        // twice as large.
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            // A request for 1000 bytes accepts capacities from 1000 to 2001, as the halving rounds
            // down. Halving the capacity, instead of doubling size, cannot overflow 32 bits.
            if (it->capacity >= size && it->capacity / 2 <= size &&
                (best == free_.end() || it->capacity < best->capacity)) {
                best = it;
            }
        }
        if (best != free_.end()) {
            const Buffer buffer = *best;
            free_.erase(best);
            free_bytes_ -= buffer.capacity;
            return buffer;
        }
        ++allocated_;
    }
    // Allocated outside the lock, so that other threads need not wait for it. The sum is done in
    // size_t, and capacity leaves out the padding. On failure data stays null for the caller to
    // test.
    Buffer buffer{new (std::nothrow) unsigned char[std::size_t{size} + kSamplePadding], size};
    if (buffer.data != nullptr) {
        // The converters may read a little beyond the last byte of a frame.
        std::memset(buffer.data + size, 0, kSamplePadding);
    }
    return buffer;
}

void SampleBufferPool::Give(Buffer buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both bounds must hold; a buffer beyond either is freed below, after the lock is
        // released.
        if (free_.size() < kMaxPooledBuffers && free_bytes_ + buffer.capacity <= kMaxPooledBytes) {
            free_.push_back(buffer);
            free_bytes_ += buffer.capacity;
            return;
        }
    }
    delete[] buffer.data;
}

std::size_t SampleBufferPool::allocated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocated_;
}

// ---- MediaSample ----

MediaSample::MediaSample(std::shared_ptr<SampleBufferPool> pool, std::uint32_t size)
    : pool_(std::move(pool)), buffer_(pool_->Take(size)), size_(size) {}

MediaSample::~MediaSample() {
    // Null when Take ran out of memory; there is nothing to give back then.
    if (buffer_.data != nullptr) {
        pool_->Give(buffer_);
    }
}

Status MediaSample::SetFlags(std::uint32_t flags) {
    flags_ = flags;
    return producer::kOk;
}

Status MediaSample::SetTime(std::int64_t start_ms, std::int64_t end_ms) {
    // Equal times are accepted. A refused call leaves earlier times as they were.
    if (end_ms < start_ms) {
        return kInvalidArgument;
    }
    start_ms_ = start_ms;
    end_ms_ = end_ms;
    has_time_ = true;
    return producer::kOk;
}

SdkRef<MediaSample> MediaSample::FromInterface(producer::IMediaSample* sample) {
    return OwnObject<MediaSample>(sample);
}

Status SampleAllocator::GetSample(std::uint32_t size, producer::IMediaSample** sample) {
    if (sample == nullptr) {
        return producer::kNullPointer;
    }
    *sample = nullptr;
    if (size > kMaxSampleBytes) {
        return kInvalidArgument;
    }
    MediaSample* created = new (std::nothrow) MediaSample(pool_, size);
    // A sample can exist without its buffer. It then goes through Release, since its destructor is
    // private, and the caller's slot stays null.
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
