/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "video_converter.h"

#include <algorithm>
#include <string>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "black_level.h"
#include "scaler_support.h"
#include "sdk_log.h"

namespace encsession {

namespace {

// The black picture that stands for a frame before any.
constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kNeutralChroma = 128;

// One scaler thread for every this many pixels, up to four:
// below it the threads cost more than they save. Even at 320x240 four
// threads convert in two thirds of one's time, and the video pin's thread,
// which converts, sets the pace of small encodes. Four keep conversion
// well ahead of the encoder at every size (at 1920x1080 to 1280x720,
// 0.9 ms a frame against the encoder's 3 ms); more only cost CPU time.
constexpr int kPixelsPerScalerThread = 160 * 120;

// Pictures the converter may have out at once: the queue's share for
// pictures of this size (one at 1280x720 and above), at least one, since
// converting a picture takes a fraction of encoding it and the frames
// behind it wait in the library's queue, not here; the one being
// converted; and those the encoder holds (FitEncoder). Each one more
// than these holds a picture of memory that no frame waits for.
constexpr std::size_t kPictureQueueBytes = 2u * 1024u * 1024u;
constexpr std::size_t kMinQueuedPictures = 1;
constexpr std::size_t kMaxQueuedPictures = 32;
constexpr std::size_t kPicturesBeingConverted = 1;

int Fail(int error, const char* what) {
    sdk_log::Error(std::string(what) + ": " + sdk_log::ErrorText(error));
    return error;
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

void FillBlack(AVFrame* picture) {
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? picture->height : picture->height / 2;
        const std::uint8_t value = plane == 0 ? kBlackLuma : kNeutralChroma;
        for (int y = 0; y < rows; ++y) {
            std::fill_n(picture->data[plane] + static_cast<std::ptrdiff_t>(y) * picture->linesize[plane],
                        plane == 0 ? picture->width : picture->width / 2, value);
        }
    }
}

void FreeScaler(SwsContext*& context) {
    sws_freeContext(context);
    context = nullptr;
}

}  // namespace

PictureSize CodedPictureSize(const VideoSettings& video) {
    return audience_catalog::CodedFrameSize(video.width, video.height, video.max_width, video.max_height);
}

double CodedFrameRate(const VideoSettings& video) {
    return video.max_fps > 0.0 ? std::min(video.input_fps, video.max_fps) : video.input_fps;
}

VideoConverter::~VideoConverter() {
    FreeScaler(scaler_);
    FreeScaler(resize_scaler_);
    av_frame_free(&source_);
    av_frame_free(&previous_);
}

int VideoConverter::Open(const VideoSettings& video) {
    video_ = video;
    coded_ = CodedPictureSize(video);
    capped_ = coded_.width < CodedSide(video.width) || coded_.height < CodedSide(video.height);
    coded_fps_ = CodedFrameRate(video);
    source_ = av_frame_alloc();
    if (source_ == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate a frame");
    }
    const std::size_t picture_bytes = static_cast<std::size_t>(coded_.width) * coded_.height * 3 / 2;
    queued_pictures_ = std::clamp(kPictureQueueBytes / picture_bytes, kMinQueuedPictures, kMaxQueuedPictures) +
                       kPicturesBeingConverted;
    pool_count_ = queued_pictures_ + VideoEncoder::kPicturesHeldByDefault;
    pool_.Open(coded_.width, coded_.height, pool_count_);
    if (capped_) {
        sdk_log::Info("video of " + SizeText(video.width, video.height) + " is coded at " +
                      SizeText(coded_.width, coded_.height) + ", the audience's frame-size cap of " +
                      SizeText(video.max_width, video.max_height));
    }
    if (coded_fps_ < video.input_fps) {
        sdk_log::Info("video of " + std::to_string(video.input_fps) + " frames per second is coded at " +
                      std::to_string(coded_fps_) + ", the audience's frame-rate cap");
    }
    // RGB is converted, cropped to the coded size or scaled whole; YUV
    // 4:2:0 only scaled where capped, else copied as it is.
    if (video.layout == PixelLayout::kYuv420 && !capped_) {
        return 0;
    }
    const int width = capped_ ? video.width : coded_.width;
    const int height = capped_ ? video.height : coded_.height;
    return MakeScaler(width, height, scaler_);
}

void VideoConverter::FitEncoder(PictureStrides in_place_strides, bool copies_every_picture, std::size_t pictures_held) {
    pool_count_ = queued_pictures_ + pictures_held;
    pool_.Open(coded_.width, coded_.height, pool_count_, in_place_strides);
    lends_samples_ = copies_every_picture;
}

bool VideoConverter::LendsSample(const SampleShape& shape) const {
    return lends_samples_ && shape.layout == PixelLayout::kYuv420 && scaler_ == nullptr && !Resized(shape);
}

AVFrame* VideoConverter::LendSample(const std::uint8_t* frame, std::size_t bytes, const SampleShape& shape,
                                    std::shared_ptr<const void> owner) {
    WrapSample(frame, shape);
    AVFrame* picture = pool_.Lend(source_->data, source_->linesize, bytes, std::move(owner));
    av_frame_unref(source_);
    if (picture != nullptr && video_.black_level) {
        CopyWithBlackLevel(picture->data, picture->linesize, picture, SampleScene());
    }
    return picture;
}

int VideoConverter::MakeScaler(int width, int height, SwsContext*& scaler) {
    SwsContext* context = sws_alloc_context();
    if (context == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot set up the picture conversion");
    }
    av_opt_set_int(context, "srcw", width, 0);
    av_opt_set_int(context, "srch", height, 0);
    av_opt_set_int(context, "src_format", video_.layout == PixelLayout::kYuv420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0,
                   0);
    av_opt_set_int(context, "dstw", coded_.width, 0);
    av_opt_set_int(context, "dsth", coded_.height, 0);
    av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(context, "threads",
                   scaler_support::ScalerThreads(std::max(width, coded_.width), std::max(height, coded_.height),
                                                 kPixelsPerScalerThread),
                   0);
    const int error = sws_init_context(context, nullptr, nullptr);
    if (error < 0) {
        sws_freeContext(context);
        return Fail(error, "cannot set up the picture conversion");
    }
    FreeScaler(scaler);
    scaler = context;
    return 0;
}

bool VideoConverter::DropsNextFrame() {
    // A frame goes out when its time has reached the next coded frame's.
    const double input_time = static_cast<double>(frames_in_++) / video_.input_fps;
    const double output_time = static_cast<double>(frames_out_) / coded_fps_;
    return input_time + 1e-6 < output_time;
}

AVFrame* VideoConverter::RepeatPrevious() {
    if (previous_ != nullptr) {
        return av_frame_clone(previous_);
    }
    AVFrame* picture = pool_.Acquire();
    if (picture != nullptr) {
        FillBlack(picture);
    }
    return picture;
}

void VideoConverter::WrapSample(const std::uint8_t* frame, const SampleShape& shape) {
    // The pin's pictures are cropped to the coded size unless they are
    // scaled.
    const bool whole = capped_ || Resized(shape);
    source_->width = whole ? shape.width : coded_.width;
    source_->height = whole ? shape.height : coded_.height;
    std::uint8_t* bytes = const_cast<std::uint8_t*>(frame);
    if (shape.layout == PixelLayout::kYuv420) {
        source_->format = AV_PIX_FMT_YUV420P;
        const std::ptrdiff_t luma_bytes = static_cast<std::ptrdiff_t>(shape.width) * shape.height;
        const std::ptrdiff_t chroma_bytes =
            static_cast<std::ptrdiff_t>(ChromaSide(shape.width)) * ChromaSide(shape.height);
        source_->data[0] = bytes;
        source_->data[1] = bytes + luma_bytes;
        source_->data[2] = bytes + luma_bytes + chroma_bytes;
        source_->linesize[0] = shape.width;
        source_->linesize[1] = ChromaSide(shape.width);
        source_->linesize[2] = ChromaSide(shape.width);
        return;
    }
    // Bottom-up rows: start at the top row, the last in memory, and walk
    // backwards.
    source_->format = AV_PIX_FMT_BGR0;
    source_->data[0] = bytes + static_cast<std::ptrdiff_t>(shape.height - 1) * shape.stride;
    source_->linesize[0] = -shape.stride;
}

int VideoConverter::ConvertFrame(const std::uint8_t* frame, std::size_t bytes, const SampleShape& shape,
                                 AVFrame* picture) {
    // A picture of another size than the pin's first one (the pin's size
    // set again during the job: a host whose window was resized) is scaled
    // whole to the size coded since the start.
    SwsContext* scaler = scaler_;
    if (Resized(shape)) {
        if (resize_scaler_ == nullptr || resized_from_.width != shape.width || resized_from_.height != shape.height) {
            const int made = MakeScaler(shape.width, shape.height, resize_scaler_);
            if (made < 0) {
                return made;
            }
            resized_from_ = {shape.width, shape.height};
            sdk_log::Info("video of " + SizeText(shape.width, shape.height) + " is scaled to " +
                          SizeText(coded_.width, coded_.height) + ", the size coded since the start");
        }
        scaler = resize_scaler_;
    }
    WrapSample(frame, shape);
    int error = 0;
    if (scaler == nullptr) {
        // YUV 4:2:0 of the coded size, or cropped to it: the planes as
        // they are, their black level corrected as they are copied.
        if (video_.black_level) {
            CopyWithBlackLevel(source_->data, source_->linesize, picture, SampleScene());
        } else {
            av_image_copy(picture->data, picture->linesize, const_cast<const std::uint8_t**>(source_->data),
                          source_->linesize, AV_PIX_FMT_YUV420P, coded_.width, coded_.height);
        }
    } else {
        // The sample's bytes, read in place: the sample outlives the call.
        source_->buf[0] =
            scaler_support::BorrowedBuffer(const_cast<std::uint8_t*>(frame), bytes, AV_BUFFER_FLAG_READONLY);
        if (source_->buf[0] == nullptr) {
            return Fail(AVERROR(ENOMEM), "cannot convert a frame");
        }
        error = sws_scale_frame(scaler, picture, source_);
        if (error >= 0 && video_.black_level) {
            CopyWithBlackLevel(picture->data, picture->linesize, picture, SampleScene());
        }
    }
    av_frame_unref(source_);
    if (error < 0) {
        return Fail(error, "cannot convert a frame");
    }
    return 0;
}

SceneChangeDetector* VideoConverter::SampleScene() {
    scenes_.BeginPicture();
    scene_sampled_ = true;
    return &scenes_;
}

bool VideoConverter::Resized(const SampleShape& shape) const {
    return shape.width != video_.width || shape.height != video_.height;
}

int VideoConverter::Convert(const std::uint8_t* frame, std::size_t bytes, int width, int height, AVFrame** picture,
                            std::string* refusal, std::shared_ptr<const void> owner) {
    *picture = nullptr;
    refusal->clear();
    // An empty sample stands for a frame that repeats the previous picture;
    // any other holds one of the pin's format, or is refused before it
    // counts as a frame.
    std::optional<SampleShape> shape;
    if (bytes > 0) {
        shape = ShapeOfSample(bytes, video_.layout, width > 0 ? width : video_.width,
                              height > 0 ? height : video_.height, refusal);
        if (!shape) {
            return 0;
        }
    }
    if (DropsNextFrame()) {
        return 0;
    }
    AVFrame* converted = nullptr;
    scene_sampled_ = false;
    if (!shape) {
        converted = RepeatPrevious();
    } else if (owner && LendsSample(*shape)) {
        converted = LendSample(frame, bytes, *shape, std::move(owner));
    } else {
        converted = pool_.Acquire();
        if (converted != nullptr) {
            const int error = ConvertFrame(frame, bytes, *shape, converted);
            if (error < 0) {
                av_frame_free(&converted);
                return error;
            }
        }
    }
    if (converted == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate a picture");
    }
    const bool new_scene = scene_sampled_ ? scenes_.EndPicture() : scenes_.IsNewScene(converted);
    converted->pict_type = new_scene ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // Kept for a sample that holds no frame; a reference, not a copy.
    av_frame_free(&previous_);
    previous_ = av_frame_clone(converted);
    ++frames_out_;
    *picture = converted;
    return 0;
}

}  // namespace encsession
