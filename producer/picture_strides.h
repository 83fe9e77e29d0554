/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The bytes from one row of a YUV 4:2:0 picture's plane to the next: the
 * layout the video encoder codes from in place (video_encoder.h), which
 * the picture pool lays its pictures out by (picture_pool.h).
 */
#ifndef VANTROPEU_PRODUCER_PICTURE_STRIDES_H
#define VANTROPEU_PRODUCER_PICTURE_STRIDES_H

namespace encsession {

struct PictureStrides {
    int luma = 0;
    int chroma = 0;  // both chroma planes
};

}  // namespace encsession

#endif
