/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Lowers the detail of a YUV 4:2:0 picture: scaled down by a factor
 * through libswscale (averaging the pixels of each area) and back up to
 * its size (bilinear). A picture whose detail no quantiser holds within
 * what a decoder reads of one frame is coded again from its softened copy.
 * Every operation logs its failure; not thread-safe.
 */
#ifndef VANTROPEU_PRODUCER_PICTURE_SOFTENER_H
#define VANTROPEU_PRODUCER_PICTURE_SOFTENER_H

struct AVFrame;
struct SwsContext;

namespace encsession {

class PictureSoftener {
public:
    PictureSoftener() = default;
    PictureSoftener(const PictureSoftener&) = delete;
    PictureSoftener& operator=(const PictureSoftener&) = delete;
    ~PictureSoftener();

    // The picture with its detail lowered by factor (2 keeps half the
    // detail across and down), in a frame of the softener's own that the
    // next call reuses; null where it failed. Frame properties (time,
    // picture type) are copied.
    AVFrame* Soften(const AVFrame* picture, int factor);

private:
    SwsContext* down_ = nullptr;
    SwsContext* up_ = nullptr;
    AVFrame* small_ = nullptr;
    AVFrame* softened_ = nullptr;
};

}  // namespace encsession

#endif
