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
 * frames. Rv40RateControl chooses each frame's quantiser for the video's
 * rate (RateControlFor, as for rv20). Where even the coarsest quantiser
 * cannot hold it (a picture at the coarsest took more than its share while
 * the stream runs ahead of the rate: the rate guard's test), the next
 * pictures are coded from a softened copy (picture_softener.h), a level
 * more each time, and get their detail back a level at a time once they
 * have fit with room to spare, as rv20's do: the decoder's picture is what
 * the encoder reconstructed either way. Only where that still does not
 * hold the rate is a frame skipped for it, as for rv20 (video_rate_guard.h:
 * never two in a row, never the first or the closing one; its time passes
 * without it, a scene it began begins with the next frame), and counted.
 * An intra frame that took more than twice its share is coded again at
 * the quantiser its own measure gives, and one over its share at the
 * coarsest again from a softer copy. In the "sharp" mode nothing is
 * softened or skipped.
 *
 * A frame is cut into slices of at most one RealMedia packet each (the
 * muxer writes one a part): the slice count follows the frame sizes, and a
 * frame with a slice over it is coded again as a key frame in more slices
 * (a P frame cannot be coded again: the encoder predicts from what it
 * coded last).
 *
 * The encoding complexity sets the motion search's range and how much of
 * the macroblock types it searches: "low" 8 samples each way and no
 * partitions, "medium" 16 and partitions where they may pay, "high" 32 and
 * every type everywhere, weighing every partition type of a macroblock by
 * its error and bits.
 *
 * The slices of a frame are coded on as many threads as the process has
 * processors to run on (up to one for each two rows of macroblocks), a
 * frame in at least as many slices.
 *
 * Not thread-safe: one thread (the session's worker) drives it.
 */
#ifndef VANTROPEU_PRODUCER_RV40_VIDEO_ENCODER_H
#define VANTROPEU_PRODUCER_RV40_VIDEO_ENCODER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "picture_softener.h"
#include "rv40_rate_control.h"
#include "session_settings.h"
#include "video_encoder.h"
#include "video_rate_guard.h"

namespace rv40 {
class Rv40Encoder;
struct EncodedFrame;
}  // namespace rv40

namespace encsession {

// The motion search's range for an encoding complexity, whole samples each
// way.
int Rv40SearchRange(Complexity complexity);

// The threads that code the slices of pictures of `width` x `height` on a
// processor of `cores` cores (0 where it is not known).
int Rv40Threads(int width, int height, unsigned cores);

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
    std::int64_t frames_skipped_for_rate() const override { return rate_guard_.frames_skipped(); }
    // The picture being coded and the one after it (WritePicture); the
    // encoder codes from its own copy, so it keeps none it coded.
    std::size_t PicturesHeld() const override { return 2; }

private:
    // The picture numbered `number` skipped for the rate, or coded: a key
    // frame where a scene begins or the key-frame distance has passed.
    int WriteOrSkip(AVFrame* picture, std::int64_t number, std::vector<TimedPacket>& packets);
    // Codes a picture as the frame numbered `number`, a key frame if `key`,
    // at the softening level in force; `closing`: the last one.
    int EncodePicture(AVFrame* picture, std::int64_t number, bool key, bool closing, std::vector<TimedPacket>& packets);
    // After a frame written: the rate guard's account, and the softening
    // of the pictures after it.
    void Written(AVFrame* original, bool intra, int quantiser, double target_bits, std::int64_t bits);
    // Whether `original` softened to `level` is nearer it than the frame
    // just coded of it: else softening only loses more of it.
    bool SofteningPays(AVFrame* original, std::size_t level);
    // Whether the pictures after `original` are better softened a level
    // than left to the guard's skips: where the stream runs well beyond its
    // tolerance (the skips do not hold it), or where softening pays.
    bool SofteningServes(AVFrame* original);
    // The video's rate over `frames` frames.
    double FileBudgetBits(std::int64_t frames) const;
    // One coding of a picture; false where the encoder refused it.
    bool Code(const AVFrame* picture, bool intra, int quantiser, int slices, int time_ms, rv40::EncodedFrame* frame);

    std::unique_ptr<rv40::Rv40Encoder> encoder_;
    Rv40RateControl rate_;
    VideoRateGuard rate_guard_;
    PictureSoftener softener_;
    SofteningLevel softening_;
    bool softens_ = true;         // false where detail was chosen over the rate
    bool key_frame_due_ = false;  // a scene began with a frame skipped
    bool last_intra_ = false;     // the kind and quantiser of the frame written last
    int last_quantiser_ = 0;
    int coarsest_intra_ = Rv40RateControl::kMaxIntraQuantiser;  // in the video's mode
    int coarsest_inter_ = Rv40RateControl::kMaxInterQuantiser;
    int index_ = 0;
    int width_ = 0;
    int height_ = 0;
    int frame_rate_num_ = 0;
    int frame_rate_den_ = 1;
    std::int64_t bit_rate_ = 0;
    double skip_reserve_bits_ = 0.0;  // of the buffer, kept for the guard's skips
    int key_frame_distance_ = 1;
    int search_range_ = 16;
    bool weigh_every_partition_ = false;
    int intra_mode_trials_ = 1;  // 4x4 modes coded in full per block, by complexity
    int slices_ = 1;             // for the next frame
    int threads_ = 1;            // slices coded at once, and the fewest slices of a frame
    int effort_ = 0;             // the rv40::InterSearchEffort of the complexity
    std::int64_t next_number_ = 0;
    // Bits the first key frame may take beyond its share where the next
    // picture keeps all of it.
    double first_key_allowance_bits_ = 0.0;
    std::int64_t last_key_number_ = 0;
    bool coded_any_ = false;
    AVFrame* last_picture_ = nullptr;  // not coded yet
    bool finished_ = false;
};

}  // namespace encsession

#endif
