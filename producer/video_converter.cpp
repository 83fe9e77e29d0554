#include "video_converter.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "sdk_log.h"

namespace encsession {

namespace {

// Luma at or below this counts as black for the black-level correction.
constexpr int kBlackLuma = 16;
constexpr int kBlackTolerance = 4;
constexpr int kNeutralChroma = 128;

int Fail(int error, const char* what) {
    sdk_log::Error(std::string(what) + ": " + sdk_log::ErrorText(error));
    return error;
}

}  // namespace

double CodedFrameRate(const VideoSettings& video) {
    return video.max_fps > 0.0 ? std::min(video.input_fps, video.max_fps) : video.input_fps;
}

VideoConverter::~VideoConverter() { sws_freeContext(scaler_); }

int VideoConverter::Open(const VideoSettings& video) {
    video_ = video;
    width_ = CodedSide(video.width);
    height_ = CodedSide(video.height);
    coded_fps_ = CodedFrameRate(video);
    scaler_ = sws_getContext(width_, height_, AV_PIX_FMT_BGR0, width_, height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        return Fail(AVERROR(EINVAL), "cannot set up the RGB to YUV conversion");
    }
    return 0;
}

int VideoConverter::Convert(const std::uint8_t* dib, int stride, AVFrame** picture) {
    *picture = nullptr;
    // A frame goes out when its time has reached the next coded frame's.
    const double input_time = static_cast<double>(frames_in_++) / video_.input_fps;
    const double output_time = static_cast<double>(frames_out_) / coded_fps_;
    if (input_time + 1e-6 < output_time) {
        return 0;
    }
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate a picture");
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    const int error = av_frame_get_buffer(frame, 0);
    if (error < 0) {
        av_frame_free(&frame);
        return Fail(error, "cannot allocate a picture");
    }
    // Bottom-up rows: start at the top row, the last in memory, and walk
    // backwards. Rows and columns beyond the coded size are cropped.
    const std::uint8_t* top_row = dib + static_cast<std::ptrdiff_t>(video_.height - 1) * stride;
    const std::uint8_t* source[1] = {top_row};
    const int source_stride[1] = {-stride};
    sws_scale(scaler_, source, source_stride, 0, height_, frame->data, frame->linesize);
    if (video_.black_level) {
        CorrectBlackLevel(frame);
    }
    ++frames_out_;
    *picture = frame;
    return 0;
}

void VideoConverter::CorrectBlackLevel(AVFrame* picture) const {
    constexpr std::uint8_t kBlackAtMost = kBlackLuma + kBlackTolerance;
    // Chroma first: it needs the luma before correction.
    for (int y = 0; y < height_ / 2; ++y) {
        const std::uint8_t* luma0 = picture->data[0] + static_cast<std::ptrdiff_t>(2 * y) * picture->linesize[0];
        const std::uint8_t* luma1 = luma0 + picture->linesize[0];
        std::uint8_t* u = picture->data[1] + static_cast<std::ptrdiff_t>(y) * picture->linesize[1];
        std::uint8_t* v = picture->data[2] + static_cast<std::ptrdiff_t>(y) * picture->linesize[2];
        for (int x = 0; x < width_ / 2; ++x) {
            const std::uint8_t brightest = std::max(std::max(luma0[2 * x], luma0[2 * x + 1]),
                                                    std::max(luma1[2 * x], luma1[2 * x + 1]));
            if (brightest <= kBlackAtMost) {
                u[x] = kNeutralChroma;
                v[x] = kNeutralChroma;
            }
        }
    }
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* luma = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < width_; ++x) {
            luma[x] = luma[x] <= kBlackAtMost ? static_cast<std::uint8_t>(kBlackLuma) : luma[x];
        }
    }
}

}  // namespace encsession
