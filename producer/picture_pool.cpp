/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "picture_pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include "sdk_log.h"

namespace encsession {

namespace {

constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_YUV420P;
constexpr int kRowAlignment = 64;
// Long enough for any encoder to give a picture back, short enough that an
// encode never stops on it.
constexpr std::chrono::seconds kLongestWait{2};

}  // namespace

struct PicturePool::Shared {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::uint8_t*> free;
    std::size_t made = 0;
    std::size_t count = 0;
    std::size_t bytes = 0;

    ~Shared() {
        for (std::uint8_t* buffer : free) {
            av_free(buffer);
        }
    }
};

namespace {

struct Holder {
    std::shared_ptr<PicturePool::Shared> shared;
};

}  // namespace

// Called by FFmpeg when the last reference to a picture's buffer goes.
static void ReturnPictureBuffer(void* opaque, std::uint8_t* data) {
    auto* holder = static_cast<Holder*>(opaque);
    {
        std::lock_guard<std::mutex> lock(holder->shared->mutex);
        holder->shared->free.push_back(data);
    }
    holder->shared->returned.notify_one();
    delete holder;
}

PicturePool::~PicturePool() = default;

void PicturePool::Open(int width, int height, std::size_t count) {
    shared_ = std::make_shared<Shared>();
    shared_->count = count;
    shared_->bytes = static_cast<std::size_t>(av_image_get_buffer_size(kPictureFormat, width, height, kRowAlignment)) +
                     AV_INPUT_BUFFER_PADDING_SIZE;
    width_ = width;
    height_ = height;
}

std::size_t PicturePool::buffers_made() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->made;
}

AVFrame* PicturePool::Acquire() {
    std::uint8_t* buffer = nullptr;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        const bool available = shared_->returned.wait_for(
            lock, kLongestWait, [this] { return !shared_->free.empty() || shared_->made < shared_->count; });
        if (!shared_->free.empty()) {
            buffer = shared_->free.back();
            shared_->free.pop_back();
        } else {
            if (!available) {
                sdk_log::Info("all " + std::to_string(shared_->made) +
                              " pictures are still with the encoder; taking one more");
            }
            buffer = static_cast<std::uint8_t*>(av_malloc(shared_->bytes));
            if (buffer == nullptr) {
                return nullptr;
            }
            ++shared_->made;
        }
    }
    auto* holder = new Holder{shared_};
    AVBufferRef* reference = av_buffer_create(buffer, shared_->bytes, ReturnPictureBuffer, holder, 0);
    AVFrame* picture = reference != nullptr ? av_frame_alloc() : nullptr;
    if (picture == nullptr) {
        if (reference != nullptr) {
            av_buffer_unref(&reference);  // gives the buffer back
        } else {
            ReturnPictureBuffer(holder, buffer);
        }
        return nullptr;
    }
    picture->buf[0] = reference;
    picture->format = kPictureFormat;
    picture->width = width_;
    picture->height = height_;
    av_image_fill_arrays(picture->data, picture->linesize, buffer, kPictureFormat, width_, height_, kRowAlignment);
    return picture;
}

}  // namespace encsession
