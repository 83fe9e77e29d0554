/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "rv40_encoder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "bit_writer.h"
#include "inter_macroblock.h"
#include "intra_decision.h"
#include "intra_macroblock.h"
#include "loop_filter.h"
#include "macroblock_types.h"
#include "motion_search.h"
#include "quantiser.h"
#include "residual_codes.h"
#include "sample_kernels.h"
#include "slice_header.h"
#include "slice_threads.h"

namespace rv40 {

namespace {

int RoundUp(int value, int unit) { return (value + unit - 1) / unit * unit; }

// Copies a plane of `width` x `height` into `plane`, repeating its last
// column and row to fill it.
void LoadPlane(const std::uint8_t* samples, std::ptrdiff_t stride, int width, int height, Plane& plane) {
    for (int y = 0; y < plane.height; ++y) {
        const std::uint8_t* row = samples + std::min(y, height - 1) * stride;
        std::uint8_t* out = plane.at(0, y);
        std::memcpy(out, row, static_cast<std::size_t>(width));
        std::fill(out + width, out + plane.width, row[width - 1]);
    }
}

// The squared error of a macroblock's reconstruction.
std::int64_t MacroblockError(const MacroblockPicture& source, const MacroblockPicture& picture, int mb_x, int mb_y) {
    std::int64_t error = 0;
    for (int p = 0; p < 3; ++p) {
        const int size = p == 0 ? 16 : 8;
        const Plane& a = source.planes[p];
        const Plane& b = picture.planes[p];
        error += BlockSquaredError(a.at(mb_x * size, mb_y * size), a.stride(), b.at(mb_x * size, mb_y * size),
                                   b.stride(), size, size);
    }
    return error;
}

// A macroblock's reconstructed samples, kept while another coding of it is tried.
struct SavedMacroblock {
    std::uint8_t luma[256];
    std::uint8_t chroma[2][64];
};

// Rows of a size the compiler knows, which it copies in place.
template <int kSize>
void CopyBlock(Plane& plane, int mb_x, int mb_y, std::uint8_t* kept, bool restore) {
    for (int y = 0; y < kSize; ++y) {
        std::uint8_t* row = plane.at(mb_x * kSize, mb_y * kSize + y);
        if (restore) {
            std::memcpy(row, kept + y * kSize, kSize);
        } else {
            std::memcpy(kept + y * kSize, row, kSize);
        }
    }
}

void CopyMacroblock(MacroblockPicture& picture, int mb_x, int mb_y, SavedMacroblock& saved, bool restore) {
    CopyBlock<16>(picture.planes[0], mb_x, mb_y, saved.luma, restore);
    CopyBlock<8>(picture.planes[1], mb_x, mb_y, saved.chroma[0], restore);
    CopyBlock<8>(picture.planes[2], mb_x, mb_y, saved.chroma[1], restore);
}

// The first macroblock of a slice: slices share the macroblocks evenly,
// in whole rows where each has four rows or more, so that no slice waits on
// the one before it (slice_threads.h).
int SliceStart(int slice, int slices, int mb_width, int mb_height) {
    const int macroblocks = mb_width * mb_height;
    if (slices * 4 <= mb_height)
        return static_cast<int>(static_cast<std::int64_t>(slice) * mb_height / slices) * mb_width;
    return static_cast<int>(static_cast<std::int64_t>(slice) * macroblocks / slices);
}

// The first macroblock of each slice of a P frame and the end of the last:
// in whole rows where each slice has four rows or more, rows shared so that
// each slice has about as much of `work` (per macroblock, the last P
// frame's) and at least two rows; evenly where no work is known.
std::vector<int> WeightedSliceStarts(int slices, int mb_width, int mb_height, const std::vector<std::uint8_t>& work) {
    std::vector<int> starts(static_cast<std::size_t>(slices) + 1);
    for (int slice = 0; slice <= slices; ++slice)
        starts[static_cast<std::size_t>(slice)] = SliceStart(slice, slices, mb_width, mb_height);
    if (slices == 1 || slices * 4 > mb_height || work.empty()) return starts;
    std::vector<std::int64_t> before(static_cast<std::size_t>(mb_height) + 1, 0);  // work of the rows above
    for (int row = 0; row < mb_height; ++row) {
        std::int64_t sum = 0;
        for (int x = 0; x < mb_width; ++x) sum += work[static_cast<std::size_t>(row * mb_width + x)];
        before[static_cast<std::size_t>(row) + 1] = before[static_cast<std::size_t>(row)] + sum;
    }
    const std::int64_t total = before.back();
    constexpr int kLeastRows = 2;
    int row = 0;
    for (int slice = 1; slice < slices; ++slice) {
        const std::int64_t share = total * slice / slices;
        int next = row + kLeastRows;
        while (next < mb_height && before[static_cast<std::size_t>(next)] < share) ++next;
        // Room for the slices after it.
        row = std::min(next, mb_height - (slices - slice) * kLeastRows);
        starts[static_cast<std::size_t>(slice)] = row * mb_width;
    }
    return starts;
}

// The work of coding a macroblock of a P frame against one skipped at
// once, about as the time it takes: searched, and tried as intra too.
constexpr std::uint8_t kSettledWork = 1;
constexpr std::uint8_t kSearchedWork = 8;
constexpr std::uint8_t kSearchedAndIntraWork = 12;

// Ends a slice on a whole byte.
std::vector<std::uint8_t> EndSlice(BitWriter& writer) {
    writer.AlignToByte();
    return writer.Bytes();
}

// The weight of a bit against squared error at a quantiser.
double Lambda(int quantiser) { return BitWeight(quantiser); }

// What the filter needs of an intra macroblock; in P pictures it filters
// the edges where the zero vector of intra macroblocks differs from a
// neighbour's too.
MacroblockFilterInfo IntraFilterInfo(const IntraMacroblock& mb, std::uint32_t motion_edges, int quantiser) {
    MacroblockFilterInfo info;
    info.intra = true;
    info.coded_luma = mb.coded & 0xFFFF;
    info.coded_chroma = (mb.coded >> 16) & 0xFF;
    info.luma_to_filter = motion_edges | info.coded_luma;
    info.quantiser = quantiser;
    return info;
}

}  // namespace

std::unique_ptr<Rv40Encoder> Rv40Encoder::Create(int width, int height, int threads) {
    if (width < kMinSize || height < kMinSize || width > kMaxWidth || height > kMaxHeight || threads < 1) {
        return nullptr;
    }
    return std::unique_ptr<Rv40Encoder>(new Rv40Encoder(width, height, threads));
}

Rv40Encoder::Rv40Encoder(int width, int height, int threads)
    : width_(width),
      height_(height),
      threads_(threads),
      slice_threads_(threads),
      coded_width_(RoundUp(width, 4)),
      coded_height_(RoundUp(height, 4)),
      mb_width_(RoundUp(width, 16) / 16),
      mb_height_(RoundUp(height, 16) / 16),
      source_(mb_width_, mb_height_),
      reconstruction_(mb_width_, mb_height_),
      reference_(mb_width_, mb_height_),
      modes_(static_cast<std::size_t>(threads), IntraModeGrid(mb_width_, mb_height_)),
      motion_(mb_width_, mb_height_),
      previous_motion_(mb_width_, mb_height_),
      types_(mb_width_, mb_height_) {}

MacroblockPlace Rv40Encoder::PlaceOf(int index, int slice_first) const {
    // Neighbours count as the decoder counts them: in this slice.
    const int distance = index - slice_first;
    MacroblockPlace place;
    place.mb_x = index % mb_width_;
    place.mb_y = index / mb_width_;
    place.left = place.mb_x > 0 && distance > 0;
    place.up = distance >= mb_width_;
    place.up_right = place.mb_x + 1 < mb_width_ && distance >= mb_width_ - 1;
    place.up_left = place.mb_x > 0 && distance > mb_width_;
    place.first_slice_row = !place.up;
    return place;
}

SliceHeader Rv40Encoder::HeaderOf(PictureType type, int quantiser, int time_stamp, int first_macroblock) const {
    SliceHeader header;
    header.type = type;
    header.quantiser = quantiser;
    header.time_stamp = time_stamp;
    header.width = coded_width_;
    header.height = coded_height_;
    header.first_macroblock = first_macroblock;
    return header;
}

void Rv40Encoder::Finish(std::vector<MacroblockFilterInfo> filter_info, std::vector<std::vector<std::uint8_t>> slices,
                         EncodedFrame* frame) {
    EncodedFrame out;
    for (const std::vector<std::uint8_t>& bytes : slices) {
        out.slice_offsets.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
    }
    PlaneView planes[3];
    for (int p = 0; p < 3; ++p)
        planes[p] = {reconstruction_.planes[p].samples.data(), reconstruction_.planes[p].stride()};
    // The luma on one thread, the chroma on another where there are two.
    if (threads_ > 1) {
        slice_threads_.CodeSlices(2, [&](int part, int, SliceProgress&) {
            FilterPicture(planes, mb_width_, mb_height_, coded_width_, coded_height_, filter_info,
                          part == 0 ? FilteredPlanes::kLuma : FilteredPlanes::kChroma);
        });
    } else {
        FilterPicture(planes, mb_width_, mb_height_, coded_width_, coded_height_, std::move(filter_info));
    }
    // Every macroblock of the next frame is coded anew: its samples need
    // not start as this one's.
    std::swap(reference_, reconstruction_);
    has_reference_ = true;
    *frame = std::move(out);
}

void Rv40Encoder::LoadSource(const SourcePicture& picture) {
    LoadPlane(picture.planes[0], picture.strides[0], width_, height_, source_.planes[0]);
    for (int p = 1; p < 3; ++p) {
        LoadPlane(picture.planes[p], picture.strides[p], (width_ + 1) / 2, (height_ + 1) / 2, source_.planes[p]);
    }
}

bool Rv40Encoder::EncodeIntraFrame(const SourcePicture& picture, const IntraFrameSettings& settings,
                                   EncodedFrame* frame) {
    const int macroblocks = mb_width_ * mb_height_;
    if (settings.quantiser < 0 || settings.quantiser > kMaxQuantiser || settings.slices < 1 ||
        settings.slices > macroblocks) {
        return false;
    }
    LoadSource(picture);
    motion_.Clear();
    intra_mode_trials_ = settings.intra_mode_trials;
    const int quantiser = settings.quantiser;
    const ResidualCodeSet& codes = ChooseResidualCodeSet(quantiser, 0, false);
    std::vector<MacroblockFilterInfo> filter_info(static_cast<std::size_t>(macroblocks));
    std::vector<std::vector<std::uint8_t>> slices(static_cast<std::size_t>(settings.slices));

    // Each slice reads only its own macroblocks, so slices code at once.
    slice_threads_.CodeSlices(settings.slices, [&](int slice, int worker, SliceProgress& progress) {
        const int first = SliceStart(slice, settings.slices, mb_width_, mb_height_);
        const int end = SliceStart(slice + 1, settings.slices, mb_width_, mb_height_);
        BitWriter writer;
        WriteSliceHeader(writer, HeaderOf(PictureType::kIntra, quantiser, settings.time_stamp, first));
        IntraModeGrid& modes = modes_[static_cast<std::size_t>(worker)];
        modes.Clear();

        for (int index = first; index < end; ++index) {
            const MacroblockPlace place = PlaceOf(index, first);
            if (index - first == mb_width_ && place.mb_x > 0) progress.WaitForEarlier(slice);
            const IntraMacroblock chosen =
                CodeIntraMacroblock(place, modes, settings.kind, quantiser, [&](const IntraMacroblock& mb) {
                    BitWriter trial = BitWriter::Counter();
                    WriteIntraMacroblock(trial, codes, modes, place, mb);
                    return trial.bit_count();
                });
            SetModes(modes, place, chosen);
            WriteIntraMacroblock(writer, codes, modes, place, chosen);
            filter_info[static_cast<std::size_t>(index)] = IntraFilterInfo(chosen, 0xFFFF, quantiser);
        }
        slices[static_cast<std::size_t>(slice)] = EndSlice(writer);
    });

    Finish(std::move(filter_info), std::move(slices), frame);
    return true;
}

InterMacroblock Rv40Encoder::CodeInter(const MacroblockPlace& place, MacroblockType type, const MotionVector vectors[4],
                                       int quantiser) {
    InterMacroblock mb;
    mb.type = type;
    for (int k = 0; k < PartitionCount(type); ++k) {
        const MotionVector predicted = motion_.Predict(place, type, k);
        mb.vectors[k] = vectors[k];
        mb.differences[k] = MotionVector{vectors[k].x - predicted.x, vectors[k].y - predicted.y};
        motion_.SetPartition(place, type, k, vectors[k]);
    }
    CodeInterMacroblock(source_, reference_, reconstruction_, place, quantiser, mb);
    return mb;
}

double Rv40Encoder::SearchPartitions(const MacroblockPlace& place, MacroblockType type, MotionVector centre, int range,
                                     int quantiser, MotionVector vectors[4]) {
    double cost = 0;
    for (int k = 0; k < PartitionCount(type); ++k) {
        const Partition p = PartitionOf(type, k);
        const MotionSearchBlock block{place.mb_x * 16 + p.x, place.mb_y * 16 + p.y, p.width, p.height};
        const MotionVector candidates[] = {centre, previous_motion_.at(block.x / 8, block.y / 8)};
        const MotionSearchResult found = SearchMotion(source_, reference_, reference_planes_, block,
                                                      motion_.Predict(place, type, k), candidates, 2, range, quantiser);
        vectors[k] = found.vector;
        cost += found.cost;
        motion_.SetPartition(place, type, k, vectors[k]);
    }
    return cost;
}

namespace {

// The inter type a kind of macroblocks codes; 16x16 for chosen ones.
MacroblockType InterTypeOf(InterMacroblockKind kind) {
    switch (kind) {
        case InterMacroblockKind::k8x8:
            return kTypeP8x8;
        case InterMacroblockKind::k16x8:
            return kTypeP16x8;
        case InterMacroblockKind::k8x16:
            return kTypeP8x16;
        case InterMacroblockKind::kMixed16x16:
            return kTypePMix16x16;
        default:
            return kTypeP16x16;
    }
}

// A skipped macroblock whose squared error is within this many bits'
// weight is taken without searching further.
constexpr double kSkipOutright = 2.0;

// Intra macroblocks are tried where the best 16x16 intra prediction lies
// within this factor of the inter one's absolute error.
constexpr double kIntraTrial = 2.0;

// Below the full effort, intra 4x4 blocks are tried where the 16x16 intra
// coding costs within this factor of the best inter one.
constexpr double kFourByFourTrial = 1.5;

}  // namespace

bool Rv40Encoder::EncodeInterFrame(const SourcePicture& picture, const InterFrameSettings& settings,
                                   EncodedFrame* frame) {
    const int macroblocks = mb_width_ * mb_height_;
    // At quantiser 31 decoders disagree on the inter code set.
    if (!has_reference_ || settings.quantiser < 0 || settings.quantiser > kMaxQuantiser - 1 || settings.slices < 1 ||
        settings.slices > macroblocks || settings.search_range < 0) {
        return false;
    }
    LoadSource(picture);
    intra_mode_trials_ = settings.intra_mode_trials;
    const int quantiser = settings.quantiser;
    const ResidualCodeSet& inter_codes = ChooseResidualCodeSet(quantiser, 0, true);
    const ResidualCodeSet& intra_codes = ChooseResidualCodeSet(quantiser, 0, false);
    const double lambda = Lambda(quantiser);
    const bool chosen = settings.kind == InterMacroblockKind::kChosen;
    const MacroblockType forced_type = InterTypeOf(settings.kind);
    std::vector<MacroblockFilterInfo> filter_info(static_cast<std::size_t>(macroblocks));
    std::vector<std::vector<std::uint8_t>> slices(static_cast<std::size_t>(settings.slices));
    reference_planes_.Prepare(reference_.planes[0], QuarterSamplePlanes::MarginFor(settings.search_range));
    slice_threads_.CodeSlices(QuarterSamplePlanes::kColumns,
                              [&](int column, int, SliceProgress&) { reference_planes_.BuildColumn(column); });
    previous_motion_ = motion_;
    motion_.Clear();
    // Slices of about equal work, so that threads end together.
    const std::vector<int> starts = WeightedSliceStarts(settings.slices, mb_width_, mb_height_, work_);
    work_.resize(static_cast<std::size_t>(macroblocks));

    // Each slice reads only its own macroblocks, so slices code at once;
    // the filter's edges, which look across slices, wait for them all.
    slice_threads_.CodeSlices(settings.slices, [&](int slice, int worker, SliceProgress& progress) {
        const int first = starts[static_cast<std::size_t>(slice)];
        const int end = starts[static_cast<std::size_t>(slice) + 1];
        BitWriter writer;
        WriteSliceHeader(writer, HeaderOf(PictureType::kInter, quantiser, settings.time_stamp, first));
        IntraModeGrid& modes = modes_[static_cast<std::size_t>(worker)];
        modes.Clear();
        std::uint32_t skipped = 0;

        for (int index = first; index < end; ++index) {
            const MacroblockPlace place = PlaceOf(index, first);
            if (index - first == mb_width_ && place.mb_x > 0) progress.WaitForEarlier(slice);
            const int neighbour_type = types_.NeighbourType(place);
            // The decoder refuses a run of skipped macroblocks longer than the
            // picture's less one: a picture of only those codes its last one.
            const bool may_skip = !(index == end - 1 && static_cast<int>(skipped) + 1 >= macroblocks) &&
                                  (chosen || forced_type == kTypeP16x16);

            // The best coding so far: its cost, its reconstruction and codes.
            double best_cost = DBL_MAX;
            SavedMacroblock best_samples;
            InterMacroblock best_inter;
            bool best_skip = false;
            bool best_intra = false;
            IntraMacroblock intra;
            const auto consider_inter = [&](MacroblockType type, const MotionVector vectors[4]) {
                const InterMacroblock mb = CodeInter(place, type, vectors, quantiser);
                const bool skip = type == kTypeP16x16 && mb.vectors[0] == MotionVector{} && mb.coded == 0 && may_skip;
                std::int64_t bits = 1;  // about what the skip count costs
                if (!skip) {
                    BitWriter trial = BitWriter::Counter();
                    WriteInterMacroblock(trial, inter_codes, intra_codes, neighbour_type, mb);
                    bits += trial.bit_count();
                }
                const double cost =
                    static_cast<double>(MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y)) +
                    lambda * static_cast<double>(bits);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_inter = mb;
                    best_skip = skip;
                    CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, best_samples, false);
                }
                return mb.coded;
            };

            // Cheap estimates first: the skipped macroblock, taken outright
            // where it leaves almost nothing; then the search costs of each
            // type, coding in full only the likely ones.
            if (may_skip) {
                PredictInter16x16(reference_, reconstruction_, place.mb_x, place.mb_y, MotionVector{});
                best_cost =
                    static_cast<double>(MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y)) + lambda;
                best_skip = true;
                CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, best_samples, false);
            }
            const bool settled = chosen && best_skip && best_cost <= lambda * (1 + kSkipOutright);

            MotionVector vectors[4];
            const MotionSearchBlock whole{place.mb_x * 16, place.mb_y * 16, 16, 16};
            // Likely vectors: the neighbours' in this slice and the last
            // picture's here.
            const int bx = place.mb_x * 2;
            const int by = place.mb_y * 2;
            const MotionVector candidates[] = {
                place.left ? motion_.at(bx - 1, by) : MotionVector{},
                place.up ? motion_.at(bx, by - 1) : MotionVector{},
                place.up_right ? motion_.at(bx + 2, by - 1) : MotionVector{},
                previous_motion_.at(bx, by),
                previous_motion_.at(bx + 1, by + 1),
            };
            const MotionSearchResult found = settled ? MotionSearchResult{}
                                                     : SearchMotion(source_, reference_, reference_planes_, whole,
                                                                    motion_.Predict(place, kTypeP16x16, 0), candidates,
                                                                    5, settings.search_range, quantiser);
            vectors[0] = found.vector;
            CodedBlocks whole_coded = 0;
            if (!settled && (chosen || forced_type == kTypeP16x16)) whole_coded = consider_inter(kTypeP16x16, vectors);
            if (!settled && chosen) {
                // The predicted vector itself, which costs fewest bits, where
                // the search went elsewhere.
                const MotionVector predicted = motion_.Predict(place, kTypeP16x16, 0);
                if (!(predicted == found.vector) && IsCodableVector(predicted)) {
                    const MotionVector at_prediction[4] = {predicted};
                    consider_inter(kTypeP16x16, at_prediction);
                }
                // The mixed type where the 16x16 one leaves luma to code.
                const bool luma_left = (whole_coded & 0xFFFF) != 0;
                if (luma_left) consider_inter(kTypePMix16x16, vectors);
                // The partition type of the least search cost, where it
                // beats the whole macroblock's.
                double least = found.cost;
                MacroblockType least_type = kTypeP16x16;
                MotionVector least_vectors[4];
                const bool search_partitions = settings.effort == InterSearchEffort::kAll ||
                                               (settings.effort == InterSearchEffort::kLikely && luma_left);
                for (const MacroblockType type : {kTypeP16x8, kTypeP8x16, kTypeP8x8}) {
                    if (!search_partitions) break;
                    MotionVector partition_vectors[4];
                    const double cost = SearchPartitions(place, type, found.vector, settings.search_range, quantiser,
                                                         partition_vectors);
                    if (settings.weigh_every_partition) consider_inter(type, partition_vectors);
                    if (cost < least) {
                        least = cost;
                        least_type = type;
                        std::copy(partition_vectors, partition_vectors + 4, least_vectors);
                    }
                }
                if (least_type != kTypeP16x16 && !settings.weigh_every_partition)
                    consider_inter(least_type, least_vectors);
            } else if (!chosen && forced_type != kTypeP16x16) {
                if (forced_type == kTypePMix16x16) {
                    consider_inter(kTypePMix16x16, vectors);
                } else {
                    SearchPartitions(place, forced_type, found.vector, settings.search_range, quantiser, vectors);
                    consider_inter(forced_type, vectors);
                }
            }

            // An intra macroblock where it may cost less; inter ones leave DC
            // as their neighbours' mode context.
            // Below the full effort, only where the best inter coding so far
            // leaves a residual to code: where it does not, its prediction
            // is as good as the quantiser tells, and intra seldom wins.
            const bool full = settings.effort == InterSearchEffort::kAll;
            const double intra_trial = full ? kIntraTrial : 1.0;
            const bool inter_left_residual = best_skip || best_inter.coded != 0;
            const bool may_try_intra = chosen && !settled && (full || inter_left_residual);
            work_[static_cast<std::size_t>(index)] =
                settled ? kSettledWork : (may_try_intra ? kSearchedAndIntraWork : kSearchedWork);
            int intra_sad = 0;
            if (may_try_intra) {
                Choose16x16Mode(source_.planes[0], reconstruction_.planes[0], place.mb_x * 16, place.mb_y * 16,
                                place.up, place.left, &intra_sad);
            }
            if (may_try_intra && intra_sad < intra_trial * found.cost) {
                motion_.SetMacroblock(place.mb_x, place.mb_y, MotionVector{});
                const auto intra_bits = [&](const IntraMacroblock& mb) {
                    BitWriter trial = BitWriter::Counter();
                    WriteIntraMacroblockOfP(trial, intra_codes, modes, place, neighbour_type, mb);
                    return trial.bit_count() + 1;
                };
                // Below every effort, 4x4 blocks where the 16x16 coding comes
                // near the best so far.
                const double four_by_four_trial =
                    settings.effort == InterSearchEffort::kAll ? DBL_MAX : kFourByFourTrial * best_cost;
                intra = CodeIntraMacroblock(place, modes, IntraMacroblockKind::kChosen, quantiser, intra_bits,
                                            four_by_four_trial);
                const double intra_cost =
                    static_cast<double>(MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y)) +
                    lambda * static_cast<double>(intra_bits(intra));
                if (intra_cost < best_cost) {
                    best_intra = true;
                    CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, best_samples, false);
                }
            }
            CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, best_samples, true);

            MacroblockFilterInfo& info = filter_info[static_cast<std::size_t>(index)];
            if (best_intra) {
                SetModes(modes, place, intra);
                writer.PutInterleavedUnsigned(skipped);
                skipped = 0;
                WriteIntraMacroblockOfP(writer, intra_codes, modes, place, neighbour_type, intra);
                types_.Set(place.mb_x, place.mb_y, intra.is16x16 ? kTypeIntra16x16 : kTypeIntra4x4);
                motion_.SetMacroblock(place.mb_x, place.mb_y, MotionVector{});
                info = IntraFilterInfo(intra, 0, quantiser);
                continue;
            }
            SetModes(modes, place, IntraMacroblock{});
            if (best_skip) {
                ++skipped;
                motion_.SetMacroblock(place.mb_x, place.mb_y, MotionVector{});
            } else {
                writer.PutInterleavedUnsigned(skipped);
                skipped = 0;
                WriteInterMacroblock(writer, inter_codes, intra_codes, neighbour_type, best_inter);
                for (int k = 0; k < PartitionCount(best_inter.type); ++k)
                    motion_.SetPartition(place, best_inter.type, k, best_inter.vectors[k]);
            }
            types_.Set(place.mb_x, place.mb_y, best_skip ? kTypeP16x16 : best_inter.type);
            info.separate_dc = best_inter.type == kTypePMix16x16;
            info.coded_luma = best_inter.coded & 0xFFFF;
            info.coded_chroma = (best_inter.coded >> 16) & 0xFF;
            info.luma_to_filter = info.coded_luma;
            info.quantiser = quantiser;
        }
        if (skipped > 0) writer.PutInterleavedUnsigned(skipped);
        slices[static_cast<std::size_t>(slice)] = EndSlice(writer);
    });

    // The edges where vectors differ, now that every slice has set its own.
    for (int slice = 0; slice < settings.slices; ++slice) {
        const int first = starts[static_cast<std::size_t>(slice)];
        const int end = starts[static_cast<std::size_t>(slice) + 1];
        for (int index = first; index < end; ++index) {
            filter_info[static_cast<std::size_t>(index)].luma_to_filter |= motion_.EdgesToFilter(PlaceOf(index, first));
        }
    }
    Finish(std::move(filter_info), std::move(slices), frame);
    return true;
}

IntraMacroblock Rv40Encoder::CodeIntraMacroblock(const MacroblockPlace& place, IntraModeGrid& modes,
                                                 IntraMacroblockKind kind, int quantiser,
                                                 const std::function<std::int64_t(const IntraMacroblock&)>& bits,
                                                 double four_by_four_trial) {
    if (kind == IntraMacroblockKind::k4x4)
        return CodeIntra4x4(source_, reconstruction_, modes, place, quantiser, intra_mode_trials_);
    const int mode = Choose16x16Mode(source_.planes[0], reconstruction_.planes[0], place.mb_x * 16, place.mb_y * 16,
                                     place.up, place.left);
    const IntraMacroblock whole = CodeIntra16x16(source_, reconstruction_, place, mode, quantiser);
    if (kind == IntraMacroblockKind::k16x16) return whole;
    // The cheaper of the two by squared error and bits.
    const double lambda = Lambda(quantiser);
    const double cost16 =
        MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y) + lambda * static_cast<double>(bits(whole));
    if (cost16 > four_by_four_trial) return whole;
    SavedMacroblock saved;
    CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, saved, false);
    const IntraMacroblock blocks = CodeIntra4x4(source_, reconstruction_, modes, place, quantiser, intra_mode_trials_);
    const double cost4 =
        MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y) + lambda * static_cast<double>(bits(blocks));
    if (cost4 < cost16) return blocks;
    CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, saved, true);
    return whole;
}

}  // namespace rv40
