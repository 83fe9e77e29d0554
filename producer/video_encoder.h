/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A video encoder of the SDK: YUV 4:2:0 pictures of the coded size in,
 * packets for the file out, and what the file's header states of its
 * stream. One implementation per codec (rv20_encoder.h,
 * rv40_video_encoder.h), chosen by the codec's row (realmedia_codecs.h).
 *
 * Every operation returns 0 or a negative FFmpeg error, logged.
 */
#ifndef VANTROPEU_PRODUCER_VIDEO_ENCODER_H
#define VANTROPEU_PRODUCER_VIDEO_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "packet_interleaver.h"
#include "picture_strides.h"
#include "realmedia_chunks.h"
#include "realmedia_codecs.h"
#include "session_settings.h"

struct AVFrame;

namespace encsession {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;

    // Opens the encoder for the stream numbered `index` in the file.
    virtual int Open(const VideoSettings& video, int index) = 0;
    // One picture of the coded size, a key frame where its picture type is
    // I; the encoder takes its own reference. Its packets, when they come,
    // are added to packets.
    virtual int WritePicture(AVFrame* picture, std::vector<TimedPacket>& packets) = 0;
    // Codes what is held and drains the encoder (once).
    virtual int Finish(std::vector<TimedPacket>& packets) = 0;
    // What the file's header states of the stream.
    virtual realmedia::StreamProperties Properties() const = 0;
    // Frames taken but left out to hold the rate.
    virtual std::int64_t frames_skipped_for_rate() const = 0;
    // Once open: the row strides (luma, chroma) of the pictures it codes
    // without copying them first, or {0, 0} where any layout serves alike.
    virtual PictureStrides InPlaceStrides() const { return {}; }
    // Once open: whether it copies every picture before coding it, so that
    // a picture may lie anywhere, in a sample's own planes too.
    virtual bool CopiesEveryPicture() const { return false; }
    // Once open: the most pictures it holds at once while coding, which
    // the converter's pool keeps room for (see PicturesHeld's default).
    virtual std::size_t PicturesHeld() const { return kPicturesHeldByDefault; }

    // The picture being coded, the one after it, which tells the first
    // one's length, and the one coded last, which libavcodec keeps until
    // it takes the next where it codes pictures in place.
    static constexpr std::size_t kPicturesHeldByDefault = 3;
};

// The encoder of a video codec's row, or null when the SDK has none.
std::unique_ptr<VideoEncoder> MakeVideoEncoder(const realmedia::CodecRow& codec);

}  // namespace encsession

#endif
