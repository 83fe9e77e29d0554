/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The pictures the video converter writes and the encoder reads, reused
 * instead of allocated for every frame: YUV 4:2:0 buffers of one size, at
 * most a fixed number at a time. A picture goes out as a reference-counted
 * AVFrame; its buffer comes back when the last reference is given up (the
 * session's queue, the encoder), also after the pool itself is gone.
 *
 * The number of pictures is the converter's share of the hand-over queue:
 * when all are out, Acquire waits for the encoder to give one back, which
 * bounds the memory that pictures take. A wait that lasts beyond a generous
 * bound (an encoder that holds more pictures than expected) takes a picture
 * beyond the number instead of stopping the encode.
 */
#ifndef VANTROPEU_PRODUCER_PICTURE_POOL_H
#define VANTROPEU_PRODUCER_PICTURE_POOL_H

#include <cstddef>
#include <memory>

struct AVFrame;

namespace encsession {

class PicturePool {
public:
    PicturePool() = default;
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;
    ~PicturePool();

    // Pictures of width x height, at most `count` out at a time.
    void Open(int width, int height, std::size_t count);
    // A picture to write into, or null when memory runs out.
    AVFrame* Acquire();
    // How many buffers the pool has made so far.
    std::size_t buffers_made() const;

    // What the pool and its pictures' buffers share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace encsession

#endif
