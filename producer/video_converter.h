/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Turns the host's frames into the pictures the video encoder takes, YUV
 * 4:2:0 of the coded size. A sample's shape comes from the pin's format
 * (sample_shape.h); one that holds no picture of it is refused with the
 * reason. 32-bit RGB in the Windows DIB layout (B, G, R, unused byte; rows
 * bottom-up) becomes YUV 4:2:0 through libswscale, rows flipped by a
 * negative stride, read in place from the sample. YUV 4:2:0 is taken as it
 * is, without any conversion of its colours: its planes are copied into
 * the picture, or scaled by libswscale where the coded size is smaller.
 *
 * The coded size is the pin's size, scaled down to fit the audience's
 * frame-size cap (aspect ratio kept; the cap is turned round for portrait
 * frames). The codec needs sides in multiples of 4: an uncapped size loses
 * its right-most columns and bottom rows beyond the last multiple of 4 (at
 * most 3 of each), a scaled one is rounded to them. An empty sample repeats
 * the previous picture, so that the time line stays.
 *
 * Frames above the audience's frame-rate cap are dropped evenly before any
 * conversion. The black-level correction (black_level.h) runs as the
 * planes are copied into the picture, or over the scaled picture.
 *
 * Each picture that goes out is compared with the previous one
 * (scene_change.h); one that begins a new scene has the picture type I,
 * so that the encoder codes it as a key frame, the others none. The
 * comparison runs here rather than beside the encoder, whose thread sets
 * the pace of a whole encode.
 *
 * Large pictures are converted by libswscale's own slice threads. Pictures
 * come from a pool (picture_pool.h) whose size bounds the converter's share
 * of the hand-over queue. The video pin's thread converts, so that
 * conversion and encoding run side by side; one thread at a time.
 */
#ifndef VANTROPEU_PRODUCER_VIDEO_CONVERTER_H
#define VANTROPEU_PRODUCER_VIDEO_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audience_catalog.h"
#include "picture_pool.h"
#include "picture_strides.h"
#include "sample_shape.h"
#include "scene_change.h"
#include "session_settings.h"
#include "video_encoder.h"

struct AVFrame;
struct SwsContext;

namespace encsession {

using audience_catalog::CodedSide;
using PictureSize = audience_catalog::FrameSize;

// The size the encoder codes the pin's frames at (audience_catalog.h has the rule).
PictureSize CodedPictureSize(const VideoSettings& video);

// The frame rate the video is coded at: the pin's, up to the cap.
double CodedFrameRate(const VideoSettings& video);

class VideoConverter {
public:
    VideoConverter() = default;
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;
    ~VideoConverter();

    // 0 or a negative FFmpeg error, logged.
    int Open(const VideoSettings& video);
    // Before the first frame: what the encoder wishes of its pictures
    // (video_encoder.h). Pictures are laid out at the strides it codes from
    // in place; where it copies every picture anyway, a sample of YUV
    // 4:2:0 that needs no scaling becomes the picture itself, its black
    // level corrected in place, instead of being copied. The pool keeps
    // room for the `pictures_held` the encoder holds at once.
    void FitEncoder(PictureStrides in_place_strides, bool copies_every_picture,
                    std::size_t pictures_held = VideoEncoder::kPicturesHeldByDefault);
    // A new picture for the next frame (a sample of `bytes` bytes), of
    // type I where a scene begins, or null in *picture when the cap drops
    // it or the sample holds no picture of the pin's format (then *refusal
    // says why; it is left empty otherwise). 0 or a negative FFmpeg error,
    // logged.
    // The sample holds a picture of width x height (0: the pin's first
    // size); another size than the first is scaled to the coded size.
    // Where `owner` is set, it keeps the frame's bytes, which the converter
    // may then lend out as the picture and change in place.
    int Convert(const std::uint8_t* frame, std::size_t bytes, int width, int height, AVFrame** picture,
                std::string* refusal, std::shared_ptr<const void> owner = {});

    PictureSize coded_size() const { return coded_; }
    // Buffers the picture pool has made: stays at the pool's size.
    std::size_t pictures_made() const { return pool_.buffers_made(); }

private:
    bool DropsNextFrame();
    // Whether the sample's picture is of another size than the pin's first.
    bool Resized(const SampleShape& shape) const;
    // A scaler from width x height in the pin's layout to the coded size,
    // in place of *scaler.
    int MakeScaler(int width, int height, SwsContext*& scaler);
    int ConvertFrame(const std::uint8_t* frame, std::size_t bytes, const SampleShape& shape, AVFrame* picture);
    // The sample's own planes as the picture, their black level corrected
    // in place; null when memory runs out.
    AVFrame* LendSample(const std::uint8_t* frame, std::size_t bytes, const SampleShape& shape,
                        std::shared_ptr<const void> owner);
    // Whether the sample's planes can be the picture as they are.
    bool LendsSample(const SampleShape& shape) const;
    // Points source_ at the part of the sample that becomes the picture:
    // the whole picture where it is scaled, else the coded size's.
    void WrapSample(const std::uint8_t* frame, const SampleShape& shape);
    AVFrame* RepeatPrevious();
    // The scene-change detector, with the picture's grid begun, for the
    // black-level pass to sample as it writes the picture.
    SceneChangeDetector* SampleScene();

    VideoSettings video_;
    PictureSize coded_;
    bool capped_ = false;
    double coded_fps_ = 0.0;
    std::int64_t frames_in_ = 0;
    std::int64_t frames_out_ = 0;
    // The pin's pictures to the coded size: cropped, or scaled whole where
    // capped; none for YUV 4:2:0 that is only cropped.
    SwsContext* scaler_ = nullptr;
    // Pictures of another size than the pin's first one, scaled whole.
    SwsContext* resize_scaler_ = nullptr;
    PictureSize resized_from_;
    AVFrame* source_ = nullptr;
    AVFrame* previous_ = nullptr;
    PicturePool pool_;
    // The queue's share of the pictures and the one being converted.
    std::size_t queued_pictures_ = 0;
    std::size_t pool_count_ = 0;
    bool lends_samples_ = false;
    SceneChangeDetector scenes_;
    // Whether the picture being converted had its scene-change grid taken
    // in the black-level pass (SampleScene), not yet decided.
    bool scene_sampled_ = false;
};

}  // namespace encsession

#endif
