/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "picture_pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
}

#include "sdk_log.h"

namespace encsession {

namespace {

// Supplies FFmpeg frames whose pixels lie either in reused buffers (Acquire) or in memory that
// another object owns (Lend). Both wait for room, then wrap the memory in an AVBufferRef with a
// callback and a holder. When FFmpeg drops the last reference, the callback recycles the buffer or
// lets the owner go, and counts the picture back, which wakes a waiter. Open has to come first, as
// it creates the shared state. Holders keep that state alive, so pictures may outlive the pool.
constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_YUV420P;
constexpr int kRowAlignment = 64;
// Long enough for any encoder to give a picture back, short enough that an
// encode never stops on it.
constexpr std::chrono::seconds kLongestWait{2};

}  // namespace

// The mutex guards free, made and out. count and bytes are set in Open before any picture exists
// and stay fixed after that.
struct PicturePool::Shared {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::uint8_t*> free;
    std::size_t made = 0;
    std::size_t out = 0;  // pictures of the pool's and lent ones not yet given back
    std::size_t count = 0;
    std::size_t bytes = 0;

    // Runs only after the last holder is gone, so every buffer is back in free.
    ~Shared() {
        for (std::uint8_t* buffer : free) {
            av_free(buffer);
        }
    }

    // Waits for a picture to come back while `count` are out, within a
    // bound; then counts one more out.
    void WaitForRoom() {
        std::unique_lock<std::mutex> lock(mutex);
        // After a timeout out may exceed count: with a count of 4 it becomes 5, and two pictures
        // must return before the next caller finds room.
        if (!returned.wait_for(lock, kLongestWait, [this] { return out < count; })) {
            sdk_log::Info("all " + std::to_string(out) + " pictures are still with the encoder; taking one more");
        }
        ++out;
    }

    void CountBack() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            --out;
        }
        // One return makes room for one picture, so waking one waiter is enough.
        returned.notify_one();
    }
};

namespace {

struct Holder {
    std::shared_ptr<PicturePool::Shared> shared;
};

struct LentHolder {
    std::shared_ptr<PicturePool::Shared> shared;
    std::shared_ptr<const void> owner;
};

}  // namespace

// Called by FFmpeg when the last reference to a picture's buffer goes.
static void ReturnPictureBuffer(void* opaque, std::uint8_t* data) {
    auto* holder = static_cast<Holder*>(opaque);
    {
        std::lock_guard<std::mutex> lock(holder->shared->mutex);
        // Put back before CountBack, so that a waiter it wakes finds this buffer instead of
        // allocating another.
        holder->shared->free.push_back(data);
    }
    holder->shared->CountBack();
    // Last, because this may drop the final reference to the shared state and its mutex.
    delete holder;
}

// Called by FFmpeg when the last reference to a lent picture goes: its
// owner is let go.
static void ReturnLentPicture(void* opaque, std::uint8_t* /*data*/) {
    auto* holder = static_cast<LentHolder*>(opaque);
    // Let go before the count drops and without the mutex held, as the owner's clean-up may run
    // here.
    holder->owner.reset();
    holder->shared->CountBack();
    delete holder;
}

PicturePool::~PicturePool() = default;

void PicturePool::Open(int width, int height, std::size_t count, PictureStrides strides) {
    // A new state for each Open: pictures still out from an earlier one return to their old state,
    // whose buffers may differ in size.
    shared_ = std::make_shared<Shared>();
    shared_->count = count;
    const int chroma_width = (width + 1) / 2;
    const bool stated = strides.luma >= width && strides.chroma >= chroma_width;
    // Unless both strides can hold their rows, both are replaced. A width of 1270 gives 1280 for
    // luma and, from 635, 640 for chroma.
    if (!stated) {
        strides = {FFALIGN(width, kRowAlignment), FFALIGN(chroma_width, kRowAlignment)};
    }
    const std::size_t luma_bytes = static_cast<std::size_t>(strides.luma) * height;
    const std::size_t chroma_bytes = static_cast<std::size_t>(strides.chroma) * ((height + 1) / 2);
    // For 1280 x 720 with strides 1280 and 640 this is 921600 + 2 * 230400 = 1382400 bytes, plus
    // the padding.
    shared_->bytes = luma_bytes + 2 * chroma_bytes + AV_INPUT_BUFFER_PADDING_SIZE;
    width_ = width;
    height_ = height;
    strides_ = strides;
}

std::size_t PicturePool::buffers_made() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->made;
}

AVFrame* PicturePool::Acquire() {
    // Counts the picture as out already, so every failure below has to count it back.
    shared_->WaitForRoom();
    std::uint8_t* buffer = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (!shared_->free.empty()) {
            buffer = shared_->free.back();
            shared_->free.pop_back();
        }
    }
    if (buffer == nullptr) {
        buffer = static_cast<std::uint8_t*>(av_malloc(shared_->bytes));
        if (buffer == nullptr) {
            shared_->CountBack();
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(shared_->mutex);
        ++shared_->made;
    }
    auto* holder = new Holder{shared_};
    // If this fails, FFmpeg has not taken the buffer over and will not call back, so the callback
    // is called by hand below.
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
    // The planes one after the other, each starting on a row boundary.
    const std::ptrdiff_t luma_bytes = static_cast<std::ptrdiff_t>(strides_.luma) * height_;
    const std::ptrdiff_t chroma_bytes = static_cast<std::ptrdiff_t>(strides_.chroma) * ((height_ + 1) / 2);
    picture->data[0] = buffer;
    picture->data[1] = buffer + luma_bytes;
    picture->data[2] = buffer + luma_bytes + chroma_bytes;
    picture->linesize[0] = strides_.luma;
    picture->linesize[1] = strides_.chroma;
    picture->linesize[2] = strides_.chroma;
    return picture;
}

AVFrame* PicturePool::Lend(std::uint8_t* const planes[], const int strides[], std::size_t bytes,
                           std::shared_ptr<const void> owner) {
    shared_->WaitForRoom();
    auto* holder = new LentHolder{shared_, std::move(owner)};
    // Marked read-only, so that FFmpeg code asking for a writable frame makes a copy and leaves
    // the owner's pixels alone.
    AVBufferRef* reference = av_buffer_create(planes[0], bytes, ReturnLentPicture, holder, AV_BUFFER_FLAG_READONLY);
    AVFrame* picture = reference != nullptr ? av_frame_alloc() : nullptr;
    if (picture == nullptr) {
        if (reference != nullptr) {
            av_buffer_unref(&reference);  // lets the owner go
        } else {
            ReturnLentPicture(holder, nullptr);
        }
        return nullptr;
    }
    picture->buf[0] = reference;
    picture->format = kPictureFormat;
    picture->width = width_;
    picture->height = height_;
    // Only pointers are copied, so the planes must stay in place for as long as owner is held.
    for (int plane = 0; plane < 3; ++plane) {
        picture->data[plane] = planes[plane];
        picture->linesize[plane] = strides[plane];
    }
    return picture;
}

}  // namespace encsession
