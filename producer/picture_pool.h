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
 *
 * A picture may also be lent from memory the pool does not own (a sample's
 * own planes, for an encoder that copies every picture anyway): it counts
 * among the pictures out until its last reference goes, which lets its
 * owner go.
 *
 * Rows are laid out at the strides the video encoder codes from in place
 * (video_encoder.h), so that it need not copy each picture first; where it
 * states none, at the width rounded up for vector code.
 */
#ifndef VANTROPEU_PRODUCER_PICTURE_POOL_H
#define VANTROPEU_PRODUCER_PICTURE_POOL_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture_strides.h"

struct AVFrame;

namespace encsession {

class PicturePool {
public:
    PicturePool() = default;
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;
    ~PicturePool();

    // Pictures of width x height, at most `count` out at a time, their rows
    // `strides` apart where those are set and hold a row.
    void Open(int width, int height, std::size_t count, PictureStrides strides = {});
    // A picture to write into, or null when memory runs out.
    AVFrame* Acquire();
    // A picture of the pool's size over planes that `owner` keeps (bytes
    // from planes[0] on), held until the picture's last reference goes;
    // null when memory runs out.
    AVFrame* Lend(std::uint8_t* const planes[], const int strides[], std::size_t bytes,
                  std::shared_ptr<const void> owner);
    // How many buffers the pool has made so far.
    std::size_t buffers_made() const;

    // What the pool and its pictures' buffers share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    int width_ = 0;
    int height_ = 0;
    PictureStrides strides_;
};

}  // namespace encsession

#endif
