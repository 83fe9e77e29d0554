/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * How much of a picture the next one leaves as it was: the share of the
 * luma, on a sparse grid (one sample in every 4 x 4 pixels), that moves by
 * at most kStillDifference between the two. A desktop keeps most of its
 * samples from picture to picture, a grainy or moving scene few of them:
 * what a key frame's detail is worth to the pictures predicted from it.
 */
#ifndef VANTROPEU_PRODUCER_PICTURE_STILLNESS_H
#define VANTROPEU_PRODUCER_PICTURE_STILLNESS_H

struct AVFrame;

namespace encsession {

// The share (0 to 1) of `picture`'s grid samples that `next` keeps; both
// YUV 4:2:0 of one size. 0 where their sizes differ.
double StillShare(const AVFrame* picture, const AVFrame* next);

}  // namespace encsession

#endif
