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

#include <cstddef>
#include <cstdint>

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

    // The picture at a softening level (SofteningLevel): itself at 0, else
    // softened by that level's factor; null where it failed.
    AVFrame* AtLevel(AVFrame* picture, std::size_t level);

private:
    SwsContext* down_ = nullptr;
    SwsContext* up_ = nullptr;
    AVFrame* small_ = nullptr;
    AVFrame* softened_ = nullptr;
};

// The sum of the squared differences between the luma of `picture` and
// the luma `samples` (rows `stride` apart) of a picture of its size: how far
// a softened copy, or a coded frame, is from the picture it stands for.
double LumaSquaredError(const AVFrame* picture, const std::uint8_t* samples, std::ptrdiff_t stride);

// How far a video encoder softens its pictures, level by level: a
// picture that costs more than the stream can carry is coded a level
// softer, and later pictures stay at that level until they have fit with
// room to spare for kFramesBeforeSharpening frames in a row, then get
// their detail back a level at a time. Each level above none keeps half
// the detail of the one below it, across and down: a quarter keeps a
// picture's shapes, a thirty-second fits any picture in a few bytes.
class SofteningLevel {
public:
    static constexpr int kFactors[] = {2, 4, 8, 16, 32};
    static constexpr std::size_t kLevels = sizeof kFactors / sizeof kFactors[0];
    static constexpr int kFramesBeforeSharpening = 15;

    // 0: pictures as they are; up to kLevels.
    std::size_t level() const { return level_; }
    int factor() const { return level_ == 0 ? 1 : kFactors[level_ - 1]; }
    bool softest() const { return level_ >= kLevels; }
    // Pictures written since the level last changed: the first at a new
    // level differs from its reference by the change itself and costs more
    // than those after it.
    int frames_at_level() const { return frames_at_level_; }
    // A level softer, up to the softest; the count of fitting frames starts again.
    void Soften();
    // A picture written: `roomy`, with room to spare, counts towards a level
    // sharper; any other starts the count again.
    void Written(bool roomy);

private:
    std::size_t level_ = 0;
    int roomy_frames_ = 0;  // in a row
    int frames_at_level_ = 0;
};

}  // namespace encsession

#endif
