/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "picture_softener.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "sdk_log.h"

namespace encsession {

namespace {

// A frame of the size and format, reused while they stay the same.
bool Reserve(AVFrame*& frame, int width, int height, int format) {
    if (frame != nullptr && frame->width == width && frame->height == height && frame->format == format) {
        // A buffer that someone else still references is replaced by a copy here, so writing the
        // next picture does not change a frame a caller kept a reference to.
        return av_frame_make_writable(frame) >= 0;
    }
    // Freeing also sets the pointer to null, and a null frame is accepted, so the first call and a
    // change of size take the same path.
    av_frame_free(&frame);
    frame = av_frame_alloc();
    if (frame == nullptr) {
        return false;
    }
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return av_frame_get_buffer(frame, 0) >= 0;
}

bool Scale(SwsContext*& context, const AVFrame* from, AVFrame* to, int flags) {
    const auto format = static_cast<AVPixelFormat>(from->format);
    // The cached context is kept while sizes, format and flags match; otherwise it is freed and a
    // new one made. The format is the same at both ends, so only the size changes.
    context = sws_getCachedContext(context, from->width, from->height, format, to->width, to->height, format, flags,
                                   nullptr, nullptr, nullptr);
    return context != nullptr && sws_scale_frame(context, to, from) >= 0;
}

}  // namespace

PictureSoftener::~PictureSoftener() {
    sws_freeContext(down_);
    sws_freeContext(up_);
    av_frame_free(&small_);
    av_frame_free(&softened_);
}

AVFrame* PictureSoftener::Soften(const AVFrame* picture, int factor) {
    // Even sides, so that the chroma planes keep their share of the area.
    const int small_width = std::max(2, picture->width / factor / 2 * 2);
    // The division rounds down to an even number: a height of 1080 at factor 32 gives 33, then 32.
    // A height of 48 would give 0, which the lower bound raises to 2.
    const int small_height = std::max(2, picture->height / factor / 2 * 2);
    // The steps run in this order and the first failure ends the chain. Properties come last, onto
    // a frame that already holds its samples.
    if (!Reserve(small_, small_width, small_height, picture->format) ||
        !Reserve(softened_, picture->width, picture->height, picture->format) ||
        !Scale(down_, picture, small_, SWS_AREA) || !Scale(up_, small_, softened_, SWS_BILINEAR) ||
        av_frame_copy_props(softened_, picture) < 0) {
        sdk_log::Error("cannot lower the detail of a " + std::to_string(picture->width) + "x" +
                       std::to_string(picture->height) + " picture");
        return nullptr;
    }
    return softened_;
}

AVFrame* PictureSoftener::AtLevel(AVFrame* picture, std::size_t level) {
    if (level == 0) {
        return picture;
    }
    // Level 1 takes the first factor, 2, and level 5 the last, 32; a higher level is held at 5, so
    // the index stays inside the table.
    return Soften(picture, SofteningLevel::kFactors[std::min(level, SofteningLevel::kLevels) - 1]);
}

// Each row is summed in integers and only the row totals are added as doubles. Both pictures step
// by their own stride, and bytes past the width are not compared.
double LumaSquaredError(const AVFrame* picture, const std::uint8_t* samples, std::ptrdiff_t stride) {
    double sum = 0.0;
    for (int y = 0; y < picture->height; ++y) {
        const std::uint8_t* row = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        const std::uint8_t* other = samples + y * stride;
        std::int64_t row_sum = 0;
        for (int x = 0; x < picture->width; ++x) {
            const int difference = row[x] - other[x];
            row_sum += difference * difference;
        }
        sum += static_cast<double>(row_sum);
    }
    return sum;
}

void SofteningLevel::Soften() {
    // At the softest level nothing changes, so the count of frames at this level runs on; only the
    // run of roomy frames starts again.
    if (level_ < kLevels) {
        frames_at_level_ = 0;
    }
    level_ = std::min(level_ + 1, kLevels);
    roomy_frames_ = 0;
}

void SofteningLevel::Written(bool roomy) {
    ++frames_at_level_;
    roomy_frames_ = roomy ? roomy_frames_ + 1 : 0;
    // From level 2, 15 roomy frames in a row lead to level 1, and another 15 to level 0. One frame
    // without room after 14 roomy ones starts the run from zero.
    if (level_ > 0 && roomy_frames_ >= kFramesBeforeSharpening) {
        --level_;
        roomy_frames_ = 0;
        frames_at_level_ = 0;
    }
}

}  // namespace encsession
