/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Samples and the allocator that makes them. A sample holds a buffer of at
 * least the size asked for, its flags and its start and end times in
 * milliseconds. Pins accept only samples of this allocator: they find the
 * object behind the interface through MediaSample::kOwnIid.
 *
 * Buffers are reused: when a sample goes, its buffer returns to its
 * allocator's pool, which keeps as many as the hand-over queue can hold
 * (the queued samples and the few in the library's and the pins' hands),
 * so that a steady stream of samples allocates nothing and touches no new
 * memory. A buffer is reused for a request between its own size and twice
 * that, so that a frame's buffer never serves a small audio block.
 */
#ifndef VANTROPEU_PRODUCER_MEDIA_SAMPLE_H
#define VANTROPEU_PRODUCER_MEDIA_SAMPLE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "com_object.h"

namespace encsession {

// The largest sample the allocator hands out: far above a 1920 x 1080 RGB
// frame or a minute of stereo PCM.
constexpr std::uint32_t kMaxSampleBytes = 64u * 1024u * 1024u;
// Bytes behind every buffer, for readers that overshoot its end.
constexpr std::uint32_t kSamplePadding = 64;

// The buffers of one allocator's samples, shared with the samples, which
// may outlive their allocator.
class SampleBufferPool {
public:
    SampleBufferPool() = default;
    SampleBufferPool(const SampleBufferPool&) = delete;
    SampleBufferPool& operator=(const SampleBufferPool&) = delete;
    ~SampleBufferPool();

    struct Buffer {
        unsigned char* data = nullptr;
        std::uint32_t capacity = 0;  // bytes before the padding
    };
    // A buffer of at least size bytes and its padding; data is null when
    // memory runs out.
    Buffer Take(std::uint32_t size);
    void Give(Buffer buffer);
    // Buffers allocated so far.
    std::size_t allocated() const;

private:
    mutable std::mutex mutex_;
    std::vector<Buffer> free_;
    std::uint64_t free_bytes_ = 0;
    std::size_t allocated_ = 0;
};

class MediaSample final : public SdkObject<MediaSample, producer::IMediaSample> {
public:
    // Asks an object for the SDK's own MediaSample behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x17}};
    MediaSample(std::shared_ptr<SampleBufferPool> pool, std::uint32_t size);

    unsigned char* VT_STDCALL GetBuffer() override { return buffer_.data; }
    Status VT_STDCALL SetFlags(std::uint32_t flags) override;
    Status VT_STDCALL SetTime(std::int64_t start_ms, std::int64_t end_ms) override;

    const unsigned char* data() const { return buffer_.data; }
    std::uint32_t size() const { return size_; }
    std::uint32_t flags() const { return flags_; }
    bool has_time() const { return has_time_; }
    std::int64_t start_ms() const { return start_ms_; }
    std::int64_t end_ms() const { return end_ms_; }
    // The picture's size as the video pin stated it when the sample came
    // (0 x 0: not a video sample).
    void SetPictureSize(int width, int height) {
        picture_width_ = width;
        picture_height_ = height;
    }
    int picture_width() const { return picture_width_; }
    int picture_height() const { return picture_height_; }

    // The SDK's own sample behind an interface, with a new reference; null
    // for samples of another allocator.
    static SdkRef<MediaSample> FromInterface(producer::IMediaSample* sample);

private:
    ~MediaSample();

    const std::shared_ptr<SampleBufferPool> pool_;
    SampleBufferPool::Buffer buffer_;
    std::uint32_t size_ = 0;
    std::uint32_t flags_ = 0;
    bool has_time_ = false;
    std::int64_t start_ms_ = 0;
    std::int64_t end_ms_ = 0;
    int picture_width_ = 0;
    int picture_height_ = 0;
};

class SampleAllocator final : public SdkObject<SampleAllocator, producer::ISampleAllocator> {
public:
    Status VT_STDCALL GetSample(std::uint32_t size, producer::IMediaSample** sample) override;

    const SampleBufferPool& pool() const { return *pool_; }

private:
    ~SampleAllocator() = default;
    const std::shared_ptr<SampleBufferPool> pool_ = std::make_shared<SampleBufferPool>();
};

}  // namespace encsession

#endif
