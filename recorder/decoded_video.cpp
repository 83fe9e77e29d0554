/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Frame n shows the latest picture whose time is at most half a frame
 * after n / fps: pictures are repeated or left out as the rates differ, and
 * a live input's own time stamps decide which frame each picture lands on.
 * Before the first picture's time, frames show the first picture. Only the
 * pictures that are shown are converted, each once. Planar pictures go
 * as the decoder gives them where they are YUV 4:2:0 at the frame's size,
 * and are scaled into one planar picture otherwise; RGB frames are scaled
 * straight into the frame with a negative stride, which stores its rows
 * bottom-up. libswscale runs in slice threads for large pictures. The frame's size is the
 * one the SDK codes (media_inputs.cpp), so that this is the only scale.
 */
#include "decoded_video.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "input_reader.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr double kAssumedFps = 25.0;
// libswscale's widest stores (AVX2) want their rows aligned to this.
constexpr uintptr_t kScaleAlignment = 32;
// A live input's picture rate is measured over at least this long.
constexpr double kMeasuringSeconds = 1.0;
// One slice thread of the conversion for every this many pixels (of the
// larger of the picture and the frame), up to four and the cores: scaling a 1920x1080 picture to 1280x720 frames takes
// one thread about as long as the encoder takes to code the frame, and
// the pushing thread converts, so alone it would set the pace.
constexpr int kPixelsPerScalerThread = 640 * 360;
// More threads than this only cost CPU time at every size converted.
constexpr int kMaxScalerThreads = 4;

// The slice threads of a conversion of width x height pixels: at most
// kMaxScalerThreads and the cores this process may run on (its CPU
// affinity, not all of the machine's).
int ScalerThreads(int width, int height) {
    const int cores = std::max(1, av_cpu_count());
    return std::clamp(width * height / kPixelsPerScalerThread, 1, std::min(cores, kMaxScalerThreads));
}

// A buffer reference to bytes that outlive the frame it is put in: it
// frees nothing.
AVBufferRef* BorrowedBuffer(uint8_t* data, size_t size) {
    return av_buffer_create(
        data, size, [](void*, uint8_t*) {}, nullptr, 0);
}

class DecodedVideo : public VideoSource {
public:
    DecodedVideo(std::unique_ptr<StreamDecoder> decoder, int width, int height, double fps, PictureLayout layout)
        : decoder_(std::move(decoder)),
          width_(width),
          height_(height),
          fps_(fps),
          live_(decoder_->Reader().Live()),
          layout_(layout) {
        const double source_fps = decoder_->Info().frame_rate;
        picture_seconds_ = 1.0 / (source_fps > 0 ? source_fps : kAssumedFps);
    }
    ~DecodedVideo() override {
        sws_freeContext(scaler_);
        av_frame_free(&pending_);
        av_frame_free(&shown_);
        av_frame_free(&aligned_);
        av_frame_free(&target_);
        av_frame_free(&planar_);
    }

    PictureLayout Layout() const override { return layout_; }

    bool ReadFrame(long long index, FrameBuffer& frame) override {
        frame.resize(static_cast<size_t>(width_) * height_ * 4);
        const AVFrame* picture = nullptr;
        switch (PictureFor(index, &picture)) {
            case Pick::kEnd:
                return false;
            case Pick::kSame:
                return true;
            case Pick::kNew:
                break;
        }
        return Convert(picture, frame);
    }

    bool ReadPlanes(long long index, PicturePlanes& planes) override {
        const AVFrame* picture = nullptr;
        switch (PictureFor(index, &picture)) {
            case Pick::kEnd:
                return false;
            case Pick::kSame:
                planes = planes_;
                return true;
            case Pick::kNew:
                break;
        }
        if (!Planar(picture)) return false;
        planes = planes_;
        return true;
    }

    std::string Failure() const override { return failure_; }

    double InputPictureRate() const override {
        if (!live_) return 1 / picture_seconds_;
        const double span = last_read_seconds_ - first_read_seconds_;
        return pictures_read_ > 1 && span >= kMeasuringSeconds ? (pictures_read_ - 1) / span : 0;
    }

private:
    enum class Pick {
        kNew,   // a picture the latest frame did not show
        kSame,  // the latest frame's picture again
        kEnd,   // the end of the input, or a failure
    };

    // The picture that frame `index` shows.
    Pick PictureFor(long long index, const AVFrame** picture) {
        if (!started_ && !Start()) return Pick::kEnd;
        const double slot_end = (index + 0.5) / fps_;
        bool fresh = false;
        while (has_pending_ && pending_seconds_ <= slot_end) {
            // A picture taken over by a later one before any frame showed it;
            // what came before the recording started does not count.
            if (fresh && shown_seconds_ >= -0.5 / fps_) ++pictures_dropped_;
            fresh = !pending_on_screen_;
            std::swap(shown_, pending_);
            shown_seconds_ = pending_seconds_;
            FetchPending();
        }
        if (!failure_.empty()) return Pick::kEnd;
        // The last picture's time is over by the frame's middle, the instant
        // that picks each frame's picture: the end of the input. A container
        // with millisecond times ends the last picture a little after the
        // last frame's end; that sliver is no frame of its own.
        if (!has_pending_ && slot_end >= shown_seconds_ + picture_seconds_) return Pick::kEnd;
        Pick pick = Pick::kNew;
        if (fresh) {
            *picture = shown_;
        } else if (!anything_shown_) {
            // The input's first picture comes after this frame: it stands in.
            *picture = pending_;
            pending_on_screen_ = true;
        } else {
            ++pictures_repeated_;
            pick = Pick::kSame;
        }
        anything_shown_ = true;
        return pick;
    }

    // The picture's planes as they come where the decoder gives YUV 4:2:0
    // of limited range at the frame's size; otherwise scaled once into a
    // planar picture of that size.
    bool Planar(const AVFrame* picture) {
        const bool as_it_comes = picture->format == AV_PIX_FMT_YUV420P && picture->width == width_ &&
                                 picture->height == height_ && picture->color_range != AVCOL_RANGE_JPEG &&
                                 picture->linesize[0] > 0 && picture->linesize[1] > 0 && picture->linesize[2] > 0;
        const AVFrame* planes = picture;
        if (!as_it_comes) {
            if (!ScalerFor(picture, AV_PIX_FMT_YUV420P)) return CannotConvert(picture);
            if (planar_ == nullptr && !AllocatePicture(planar_, AV_PIX_FMT_YUV420P)) return false;
            const int error = sws_scale_frame(scaler_, planar_, picture);
            if (error < 0) {
                failure_ = "its pictures cannot be converted (" + FfmpegErrorText(error) + ")";
                return false;
            }
            planes = planar_;
        }
        for (int plane = 0; plane < 3; ++plane) {
            planes_.data[plane] = planes->data[plane];
            planes_.stride[plane] = planes->linesize[plane];
        }
        return true;
    }

    // A picture of the frame's size in format, its rows aligned for
    // libswscale. False, with none kept, when out of memory.
    bool AllocatePicture(AVFrame*& picture, AVPixelFormat format) {
        picture = av_frame_alloc();
        if (picture != nullptr) {
            picture->format = format;
            picture->width = width_;
            picture->height = height_;
            if (av_frame_get_buffer(picture, kScaleAlignment) == 0) return true;
            av_frame_free(&picture);
        }
        failure_ = "out of memory";
        return false;
    }

    bool CannotConvert(const AVFrame* picture) {
        failure_ = std::string("its pictures (") + av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format)) +
                   ") cannot be converted";
        return false;
    }

    bool Start() {
        started_ = true;
        pending_ = av_frame_alloc();
        shown_ = av_frame_alloc();
        target_ = av_frame_alloc();
        if (pending_ == nullptr || shown_ == nullptr || target_ == nullptr) {
            failure_ = "out of memory";
            return false;
        }
        FetchPending();
        if (!has_pending_) {
            if (failure_.empty()) failure_ = "the video stream holds no picture";
            return false;
        }
        return true;
    }

    // Keeps the next decoded picture and its time on the recording's time
    // line (from the one before when it has no time stamp).
    void FetchPending() {
        pending_on_screen_ = false;
        AVFrame* decoded = decoder_->NextFrame();
        if (decoded == nullptr) {
            failure_ = decoder_->Failure();
            has_pending_ = false;
            return;
        }
        av_frame_unref(pending_);
        av_frame_move_ref(pending_, decoded);
        const double stamp = decoder_->FrameSeconds(pending_);
        pending_seconds_ = std::isnan(stamp) ? next_guess_ : stamp;
        next_guess_ = pending_seconds_ + picture_seconds_;
        has_pending_ = true;
        if (pictures_read_++ == 0) first_read_seconds_ = pending_seconds_;
        last_read_seconds_ = pending_seconds_;
    }

    bool Convert(const AVFrame* picture, FrameBuffer& frame) {
        if (!ScalerFor(picture, AV_PIX_FMT_BGR0)) return CannotConvert(picture);
        const int stride = width_ * 4;
        uint8_t* top_row = frame.data() + static_cast<size_t>(height_ - 1) * stride;
        if (reinterpret_cast<uintptr_t>(frame.data()) % kScaleAlignment == 0 && stride % kScaleAlignment == 0) {
            return Scale(picture, frame.data(), frame.size(), top_row, -stride);
        }
        // libswscale writes whole aligned blocks: rows that are not aligned
        // (a width that is not a multiple of 8 pixels; the frame itself is
        // aligned) go through an aligned picture and are copied over, bottom-up.
        if (aligned_ == nullptr && !AllocatePicture(aligned_, AV_PIX_FMT_BGR0)) return false;
        if (!Scale(picture, aligned_->buf[0]->data, aligned_->buf[0]->size, aligned_->data[0], aligned_->linesize[0])) {
            return false;
        }
        av_image_copy_plane(top_row, -stride, aligned_->data[0], aligned_->linesize[0], stride, height_);
        return true;
    }

    // The conversion from the picture's size and format to the frame's in
    // `layout`, made again only when those change.
    bool ScalerFor(const AVFrame* picture, AVPixelFormat layout) {
        if (scaler_ != nullptr && scaler_width_ == picture->width && scaler_height_ == picture->height &&
            scaler_format_ == picture->format) {
            return true;
        }
        sws_freeContext(scaler_);
        scaler_ = sws_alloc_context();
        if (scaler_ == nullptr) return false;
        av_opt_set_int(scaler_, "srcw", picture->width, 0);
        av_opt_set_int(scaler_, "srch", picture->height, 0);
        av_opt_set_int(scaler_, "src_format", picture->format, 0);
        av_opt_set_int(scaler_, "dstw", width_, 0);
        av_opt_set_int(scaler_, "dsth", height_, 0);
        av_opt_set_int(scaler_, "dst_format", layout, 0);
        // Planar pictures are pushed in limited range, whatever range they come in.
        av_opt_set_int(scaler_, "src_range", picture->color_range == AVCOL_RANGE_JPEG ? 1 : 0, 0);
        av_opt_set_int(scaler_, "dst_range", 0, 0);
        av_opt_set_int(scaler_, "sws_flags", live_ ? SWS_BILINEAR : SWS_BICUBIC, 0);
        av_opt_set_int(scaler_, "threads",
                       ScalerThreads(std::max(picture->width, width_), std::max(picture->height, height_)), 0);
        if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
            return false;
        }
        scaler_width_ = picture->width;
        scaler_height_ = picture->height;
        scaler_format_ = picture->format;
        return true;
    }

    // Scales the picture into the rows at first_row, stride bytes apart
    // (negative: bottom-up), inside the `bytes` bytes at buffer.
    bool Scale(const AVFrame* picture, uint8_t* buffer, size_t bytes, uint8_t* first_row, int stride) {
        target_->format = AV_PIX_FMT_BGR0;
        target_->width = width_;
        target_->height = height_;
        target_->data[0] = first_row;
        target_->linesize[0] = stride;
        // The frame's own bytes, which the reference must not free.
        target_->buf[0] = BorrowedBuffer(buffer, bytes);
        if (target_->buf[0] == nullptr) {
            failure_ = "out of memory";
            return false;
        }
        const int error = sws_scale_frame(scaler_, target_, picture);
        av_frame_unref(target_);
        if (error < 0) {
            failure_ = "its pictures cannot be converted (" + FfmpegErrorText(error) + ")";
            return false;
        }
        return true;
    }

    std::unique_ptr<StreamDecoder> decoder_;
    int width_, height_;
    double fps_;
    bool live_;
    PictureLayout layout_;
    double picture_seconds_ = 0;
    bool started_ = false;
    AVFrame* pending_ = nullptr;  // the next picture, not yet due
    double pending_seconds_ = 0;
    bool has_pending_ = false;
    bool pending_on_screen_ = false;  // it already stands in at the start
    AVFrame* shown_ = nullptr;        // the picture of the latest frame
    double shown_seconds_ = 0;
    bool anything_shown_ = false;
    double next_guess_ = 0;
    // Read by the progress and the summary while the pushing thread reads.
    std::atomic<long long> pictures_read_{0};
    std::atomic<double> first_read_seconds_{0};
    std::atomic<double> last_read_seconds_{0};
    SwsContext* scaler_ = nullptr;
    int scaler_width_ = 0, scaler_height_ = 0, scaler_format_ = AV_PIX_FMT_NONE;
    AVFrame* target_ = nullptr;   // the frame's rows, as libswscale writes them
    AVFrame* aligned_ = nullptr;  // for rows that libswscale cannot write in place
    AVFrame* planar_ = nullptr;   // planar pictures scaled to the frame's size
    PicturePlanes planes_;        // the planes of the latest picture given
    std::string failure_;
};

}  // namespace

std::unique_ptr<VideoSource> MakeDecodedVideo(std::unique_ptr<StreamDecoder> decoder, int width, int height, double fps,
                                              PictureLayout layout) {
    return std::make_unique<DecodedVideo>(std::move(decoder), width, height, fps, layout);
}
