/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The black-level correction: luma within 4 steps of the black level (16)
 * becomes exactly 16, and the chroma of 2x2 blocks that are entirely that
 * dark becomes neutral, so that noise in dark areas costs no bits.
 *
 * It runs as the picture's planes are written: from a sample's planes into
 * a picture in the same pass that copies them, or over a picture in place
 * (source and destination the same). Rows are taken in blocks of a fixed
 * width, which the compiler turns into vector code; this pass touches
 * every pixel of every picture, so it is a fair share of the SDK's time.
 */
#ifndef VANTROPEU_PRODUCER_BLACK_LEVEL_H
#define VANTROPEU_PRODUCER_BLACK_LEVEL_H

#include <cstdint>

struct AVFrame;

namespace encsession {

class SceneChangeDetector;

// Writes the width x height YUV 4:2:0 picture held in `planes` (rows
// `strides` bytes apart) into *picture, of the same size, with its black
// level corrected. `planes` may be *picture's own. With `scenes`, the
// corrected picture's scene-change grid is sampled in the same pass
// (between the detector's BeginPicture and EndPicture).
void CopyWithBlackLevel(std::uint8_t* const planes[], const int strides[], AVFrame* picture,
                        SceneChangeDetector* scenes = nullptr);

}  // namespace encsession

#endif
