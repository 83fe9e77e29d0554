/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The rv20 video encoder: libavcodec's "rv20" behind the VideoEncoder
 * interface.
 *
 * YUV 4:2:0 pictures of the coded size from the VideoConverter, at
 * the rate the budget leaves for video (bit_rate_budget.h), kept to it
 * within half a second's worth of bits. Every picture is written: one that
 * is hard to code takes the coarsest quantiser and goes over the short-term
 * budget (the rate-control buffer), which the rate control pays back over
 * the next frames. Where even that cannot hold the rate, a frame is skipped
 * for it now and then, never two in a row (video_rate_guard.h); the count
 * is reported. The rate-control buffer keeps every frame within one
 * RealMedia packet (64 kB) but at the coarsest quantiser; the muxer splits
 * a larger frame over several packets. libavcodec's decoder reads no more
 * of a picture than two packets hold (the encoder codes it as one slice,
 * which the decoder follows into the next packet only): a picture coded
 * larger is coded again as a key frame from a copy with less detail
 * (picture_softener.h), softer until it fits, so that the encoder's
 * reference is the picture written; the pictures after it keep that
 * softening until they fit with room to spare below the coarsest
 * quantiser. Where the coarsest quantiser cannot hold the rate (the rate
 * guard's test), the next pictures are softened a level more too, so that
 * few frames are skipped for it. One that no softening makes fit is left
 * out (counted with the frames skipped; never two in a row) and the next
 * frame is a key frame.
 *
 * Video modes: "normal" leaves the rate control as it is; "smooth" lets
 * the quantiser move by at most one step from frame to frame, so picture
 * quality and frame sizes stay steady through motion; "sharp" caps the
 * quantiser at 10, so pictures keep their detail at the cost of the rate
 * (and no frame is skipped for it).
 * Every encoding complexity decides macroblocks by rate and distortion
 * (the simpler decisions leave blocks of the previous picture where a
 * prediction's difference overflows the codec's coefficients); "medium"
 * adds trellis quantisation, "high" also a wider motion search and a
 * rate-distortion choice of the coded blocks. Key frames come at every
 * scene change and at least once a key-frame interval (seconds).
 *
 * Not thread-safe: one thread (the session's worker) drives it.
 */
#ifndef VANTROPEU_PRODUCER_RV20_ENCODER_H
#define VANTROPEU_PRODUCER_RV20_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoded_stream.h"
#include "picture_softener.h"
#include "realmedia_chunks.h"
#include "session_settings.h"
#include "video_encoder.h"
#include "video_rate_guard.h"

namespace encsession {

// The largest video frame the muxer writes in one RealMedia packet; it
// splits a larger one over several.
constexpr int kMaxVideoPacketBytes = static_cast<int>(realmedia::kMaxVideoPartBytes);
// The largest video frame that libavcodec's RV20 decoder, and so ffmpeg
// and the players and GStreamer decoders over it, decodes: it follows a
// picture from the part it starts in into the next one, never further.
constexpr int kMaxDecodableVideoFrameBytes = 2 * kMaxVideoPacketBytes;

// Frame sizes the video pin accepts.
constexpr int kMinFrameSide = 16;
constexpr int kMaxFrameSide = 1920;
constexpr int kMaxFrameMacroblocks = 120 * 68;  // 1920 x 1080

bool IsSupportedFrameSize(int width, int height);

// One option of the rv20 encoder, named and spelled as libavcodec (and so
// the ffmpeg command line) names it.
struct EncoderOption {
    const char* name;
    const char* value;
};

// The encoder's options for an encoding complexity (its macroblock
// decision and motion search).
std::vector<EncoderOption> EffortOptions(Complexity complexity);

// The encoder's rate control for the video's rate at the coded frame rate:
// the buffer holds the start-up latency at the rate, at least 1.25 average
// frames and at most what one packet carries (the rate is lowered where
// the frames would not fit); the peak rate is half again the average; the
// tolerance is half a second at the rate, at least two frames.
struct VideoRateControl {
    std::int64_t bit_rate = 0;
    std::int64_t max_rate = 0;
    std::int64_t buffer_bits = 0;
    std::int64_t tolerance_bits = 0;
};
VideoRateControl RateControlFor(const VideoSettings& video, double fps);

// Frames from one key frame to the next at most, at the coded frame rate:
// every 2 s where the video's rate gives enough bits to a pixel, so that
// seeks land close before their time, else the key-frame interval; never
// longer than the interval.
int KeyFrameDistance(const VideoSettings& video, double fps);

class Rv20Encoder final : public VideoEncoder {
public:
    Rv20Encoder() = default;
    Rv20Encoder(const Rv20Encoder&) = delete;
    Rv20Encoder& operator=(const Rv20Encoder&) = delete;
    ~Rv20Encoder() override;

    int Open(const VideoSettings& video, int index) override;
    // Each picture is coded when the next one comes, the last one at
    // Finish as a key frame.
    int WritePicture(AVFrame* picture, std::vector<TimedPacket>& packets) override;
    int Finish(std::vector<TimedPacket>& packets) override;
    realmedia::StreamProperties Properties() const override;
    std::int64_t frames_skipped_for_rate() const override { return rate_guard_.frames_skipped(); }
    PictureStrides InPlaceStrides() const override { return in_place_strides_; }
    bool CopiesEveryPicture() const override { return in_place_strides_.luma == 0; }

private:
    // Sends a frame (null: drains) and adds the packets that come out.
    int Encode(AVFrame* frame, std::vector<TimedPacket>& packets);
    // Codes a picture whole within kMaxDecodableVideoFrameBytes, softened
    // if need be, and adds its packet to packets.
    int EncodeWhole(AVFrame* picture, std::vector<TimedPacket>& packets);
    // Sends one coding of a picture and takes its packet into
    // video_.packet (empty where none came out).
    int EncodeAttempt(AVFrame* attempt);
    // Takes the video packet for the file.
    void AcceptVideoPacket(std::vector<TimedPacket>& packets);
    // Codes a picture; one closing the video is never skipped for rate.
    int EncodePicture(AVFrame* picture, bool closing, std::vector<TimedPacket>& packets);

    EncodedStream video_;
    VideoSettings video_settings_;
    double output_fps_ = 0.0;
    int frame_rate_num_ = 0;
    int frame_rate_den_ = 1;
    bool key_frame_due_ = false;
    VideoRateGuard rate_guard_;
    PictureSoftener softener_;
    std::int64_t encoder_pts_ = 0;  // every coding sent, retries included
    SofteningLevel softening_;      // the level pictures are coded at
    std::int64_t last_key_pts_ = 0;
    AVFrame* last_picture_ = nullptr;  // not coded yet
    PictureStrides in_place_strides_;
    bool finished_ = false;
};

}  // namespace encsession

#endif
