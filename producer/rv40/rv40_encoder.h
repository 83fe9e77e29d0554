/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Our RealVideo 4 encoder: codes pictures of YUV 4:2:0 into the bitstream
 * that libavcodec's rv40 decoder reads, and keeps the picture the decoder
 * will make of it, deblocked, to the bit.
 *
 * Sizes that are not multiples of 4 (the bitstream's unit of size) are coded
 * at the next multiple of 4, repeating the last column and row; decoders
 * show that coded size. Macroblocks past it are coded too and not shown.
 *
 * A frame is a run of slices, each a whole number of bytes; a RealMedia
 * packet carries them with their offsets.
 */
#ifndef VANTROPEU_PRODUCER_RV40_RV40_ENCODER_H
#define VANTROPEU_PRODUCER_RV40_RV40_ENCODER_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "inter_macroblock.h"
#include "intra_macroblock.h"
#include "intra_mode_coding.h"
#include "loop_filter.h"
#include "macroblock_types.h"
#include "motion_compensation.h"
#include "motion_vectors.h"
#include "picture.h"
#include "slice_header.h"
#include "slice_threads.h"

namespace rv40 {

struct SourcePicture {
    const std::uint8_t* planes[3] = {};
    std::ptrdiff_t strides[3] = {};
};

enum class IntraMacroblockKind { kChosen, k16x16, k4x4 };

// Every 4x4 intra mode a block can take.
constexpr int kAllIntraModeTrials = 9;

struct IntraFrameSettings {
    int quantiser = 16;  // 0 (finest) to 31
    int slices = 1;      // 1 to the number of macroblocks
    IntraMacroblockKind kind = IntraMacroblockKind::kChosen;
    // How many 4x4 modes of the least Hadamard cost each block codes in full
    // to keep the one of the least squared error and bits; 1 takes the
    // least Hadamard cost alone (faster, worse choices).
    int intra_mode_trials = kAllIntraModeTrials;
    int time_stamp = 0;  // milliseconds
};

// The macroblocks of a P frame: chosen among skipped, intra and every inter
// type by their cost, or all of one inter type.
enum class InterMacroblockKind { kChosen, k16x16, k8x8, k16x8, k8x16, kMixed16x16 };

// How much of the choice among chosen macroblocks' types is searched: every
// partition type and an intra trial wherever intra might win; partitions
// only where the whole macroblock leaves luma to code and intra only where
// its prediction beats the inter one; or no partitions at all.
enum class InterSearchEffort { kFew, kLikely, kAll };

struct InterFrameSettings {
    int quantiser = 16;  // 0 (finest) to 30
    int slices = 1;
    int search_range = 16;  // whole samples each way, then refined to quarters
    InterMacroblockKind kind = InterMacroblockKind::kChosen;
    InterSearchEffort effort = InterSearchEffort::kAll;
    // Chosen macroblocks: every partition type coded in full and weighed by
    // its error and bits, not only the one of the least search cost (better
    // choices, slower).
    bool weigh_every_partition = false;
    int intra_mode_trials = kAllIntraModeTrials;  // as in intra frames
    int time_stamp = 0;
};

struct EncodedFrame {
    std::vector<std::uint8_t> bytes;           // the slices, one after another
    std::vector<std::uint32_t> slice_offsets;  // where each begins in `bytes`
};

class Rv40Encoder {
public:
    static constexpr int kMinSize = 16;
    static constexpr int kMaxWidth = 1920;
    static constexpr int kMaxHeight = 1080;

    // An encoder of pictures of `width` x `height`; none outside the sizes
    // above. It codes the slices of a frame on up to `threads` threads at
    // once; the bitstream is the same for any number.
    static std::unique_ptr<Rv40Encoder> Create(int width, int height, int threads = 1);

    int coded_width() const { return coded_width_; }
    int coded_height() const { return coded_height_; }

    // Codes `picture` as an intra frame; false, with `frame` untouched, for
    // a quantiser or slice count out of range.
    bool EncodeIntraFrame(const SourcePicture& picture, const IntraFrameSettings& settings, EncodedFrame* frame);

    // Codes `picture` as a P frame predicted from the last frame: inter
    // macroblocks of every type at quarter-sample vectors, skipped ones and
    // intra ones, whichever costs least. False, with
    // `frame` untouched, before any frame or for settings out of range.
    bool EncodeInterFrame(const SourcePicture& picture, const InterFrameSettings& settings, EncodedFrame* frame);

    // The last frame as the decoder reconstructs it, at the coded size.
    const std::uint8_t* reconstructed(int plane) const { return reference_.planes[plane].samples.data(); }
    std::ptrdiff_t reconstructed_stride(int plane) const { return reference_.planes[plane].stride(); }

private:
    Rv40Encoder(int width, int height, int threads);

    void LoadSource(const SourcePicture& picture);
    MacroblockPlace PlaceOf(int index, int slice_first) const;
    SliceHeader HeaderOf(PictureType type, int quantiser, int time_stamp, int first_macroblock) const;
    // Codes the macroblock at `place` as intra of `kind`, choosing between
    // the two kinds by squared error and `bits`; chosen ones try 4x4 blocks
    // only where the 16x16 coding costs no more than `four_by_four_trial`.
    IntraMacroblock CodeIntraMacroblock(const MacroblockPlace& place, IntraModeGrid& modes, IntraMacroblockKind kind,
                                        int quantiser, const std::function<std::int64_t(const IntraMacroblock&)>& bits,
                                        double four_by_four_trial = DBL_MAX);
    // Codes the macroblock at `place` as inter of `type` with a vector for
    // each partition, setting them in the motion field.
    InterMacroblock CodeInter(const MacroblockPlace& place, MacroblockType type, const MotionVector vectors[4],
                              int quantiser);
    // Searches the vectors of `type`'s partitions in turn, each predicted
    // from those before it, around `centre`; their summed search cost.
    double SearchPartitions(const MacroblockPlace& place, MacroblockType type, MotionVector centre, int range,
                            int quantiser, MotionVector vectors[4]);
    // Joins the slices into a frame, filters the reconstruction and keeps
    // it as the next reference.
    void Finish(std::vector<MacroblockFilterInfo> filter_info, std::vector<std::vector<std::uint8_t>> slices,
                EncodedFrame* frame);

    int width_;
    int height_;
    int threads_;
    SliceThreads slice_threads_;
    int coded_width_;
    int coded_height_;
    int mb_width_;
    int mb_height_;
    MacroblockPicture source_;
    MacroblockPicture reconstruction_;
    // The last frame, deblocked; the reconstruction of the one before it
    // is overwritten by the next frame's.
    MacroblockPicture reference_;
    QuarterSamplePlanes reference_planes_;  // its luma at every quarter position
    bool has_reference_ = false;
    std::vector<IntraModeGrid> modes_;  // each thread's, for the slice it codes
    MotionField motion_;
    MotionField previous_motion_;  // the last P picture's, a start for the search
    MacroblockTypes types_;
    int intra_mode_trials_ = kAllIntraModeTrials;  // the frame's being coded
    // What coding each macroblock of the last P frame took, for the next
    // one's slices to share it evenly; empty before any.
    std::vector<std::uint8_t> work_;
};

}  // namespace rv40

#endif
