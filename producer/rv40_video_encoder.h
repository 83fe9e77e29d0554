/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The RealVideo 4 video encoder: our rv40 encoder (rv40/rv40_encoder.h)
 * behind the VideoEncoder interface.
 *
 * YUV 4:2:0 pictures of the coded size from the VideoConverter, each coded
 * once the next has come, the last one at Finish as a key frame that
 * closes the video, as rv20's are. A picture is a key frame where its
 * picture type is I (a scene begins), once the key-frame distance has
 * passed (KeyFrameDistance, as for rv20) and at the end; the others are P
 * frames. Every picture is written: none is skipped for the rate, whose
 * quantiser per frame Rv40RateControl chooses for the video's rate
 * (RateControlFor, as for rv20). A frame is cut into slices of at most one
 * RealMedia packet each (the muxer writes one a part): the slice count
 * follows the frame sizes, and a frame with a slice over it is coded again
 * as a key frame in more slices (a P frame cannot be coded again: the
 * encoder predicts from what it coded last).
 *
 * The encoding complexity sets the motion search's range: "low" 8 samples
 * each way, "medium" 16, "high" 32; "high" also weighs every partition type
 * of a macroblock by its error and bits.
 *
 * Not thread-safe: one thread (the session's worker) drives it.
 */
#ifndef VANTROPEU_PRODUCER_RV40_VIDEO_ENCODER_H
#define VANTROPEU_PRODUCER_RV40_VIDEO_ENCODER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "rv40_rate_control.h"
#include "session_settings.h"
#include "video_encoder.h"

namespace rv40 {
class Rv40Encoder;
struct EncodedFrame;
}  // namespace rv40

namespace encsession {

// The motion search's range for an encoding complexity, whole samples each
// way.
int Rv40SearchRange(Complexity complexity);

class Rv40VideoEncoder final : public VideoEncoder {
public:
    Rv40VideoEncoder();
    Rv40VideoEncoder(const Rv40VideoEncoder&) = delete;
    Rv40VideoEncoder& operator=(const Rv40VideoEncoder&) = delete;
    ~Rv40VideoEncoder() override;

    int Open(const VideoSettings& video, int index) override;
    int WritePicture(AVFrame* picture, std::vector<TimedPacket>& packets) override;
    int Finish(std::vector<TimedPacket>& packets) override;
    realmedia::StreamProperties Properties() const override;
    std::int64_t frames_skipped_for_rate() const override { return 0; }

private:
    // Codes a picture as the frame numbered `number`, a key frame if `key`;
    // `closing`: the last one.
    int EncodePicture(const AVFrame* picture, std::int64_t number, bool key, bool closing,
                      std::vector<TimedPacket>& packets);
    // One coding of a picture; false where the encoder refused it.
    bool Code(const AVFrame* picture, bool intra, int quantiser, int slices, int time_ms, rv40::EncodedFrame* frame);

    std::unique_ptr<rv40::Rv40Encoder> encoder_;
    Rv40RateControl rate_;
    int index_ = 0;
    int width_ = 0;
    int height_ = 0;
    int frame_rate_num_ = 0;
    int frame_rate_den_ = 1;
    std::int64_t bit_rate_ = 0;
    int key_frame_distance_ = 1;
    int search_range_ = 16;
    bool weigh_every_partition_ = false;
    int slices_ = 1;  // for the next frame
    std::int64_t next_number_ = 0;
    std::int64_t last_key_number_ = 0;
    bool coded_any_ = false;
    AVFrame* last_picture_ = nullptr;  // not coded yet
    bool finished_ = false;
};

}  // namespace encsession

#endif
