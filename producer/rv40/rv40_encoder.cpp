#include "rv40_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bit_writer.h"
#include "inter_macroblock.h"
#include "intra_decision.h"
#include "intra_macroblock.h"
#include "loop_filter.h"
#include "motion_search.h"
#include "quantiser.h"
#include "residual_codes.h"
#include "slice_header.h"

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
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int d = a.at(mb_x * size + x, mb_y * size + y)[0] - b.at(mb_x * size + x, mb_y * size + y)[0];
                error += d * d;
            }
        }
    }
    return error;
}

// A macroblock's reconstructed samples, kept while another coding of it is tried.
struct SavedMacroblock {
    std::uint8_t luma[256];
    std::uint8_t chroma[2][64];
};

void CopyMacroblock(MacroblockPicture& picture, int mb_x, int mb_y, SavedMacroblock& saved, bool restore) {
    for (int p = 0; p < 3; ++p) {
        const int size = p == 0 ? 16 : 8;
        std::uint8_t* kept = p == 0 ? saved.luma : saved.chroma[p - 1];
        for (int y = 0; y < size; ++y) {
            std::uint8_t* row = picture.planes[p].at(mb_x * size, mb_y * size + y);
            if (restore) {
                std::memcpy(row, kept + y * size, static_cast<std::size_t>(size));
            } else {
                std::memcpy(kept + y * size, row, static_cast<std::size_t>(size));
            }
        }
    }
}

// The first macroblock of a slice: slices share the macroblocks evenly.
int SliceStart(int slice, int slices, int macroblocks) {
    return static_cast<int>(static_cast<std::int64_t>(slice) * macroblocks / slices);
}

// Ends a slice on a whole byte and adds it to the frame.
void AppendSlice(BitWriter& writer, EncodedFrame& frame) {
    writer.AlignToByte();
    const std::vector<std::uint8_t> bytes = writer.Bytes();
    frame.slice_offsets.push_back(static_cast<std::uint32_t>(frame.bytes.size()));
    frame.bytes.insert(frame.bytes.end(), bytes.begin(), bytes.end());
}

// The weight of a bit against squared error at a quantiser.
double Lambda(int quantiser) { return 0.85 * std::pow(2.0, quantiser / 3.0); }

int MacroblockBits(const ResidualCodeSet& codes, const IntraModeGrid& grid, const MacroblockPlace& place,
                   const IntraMacroblock& mb) {
    BitWriter writer;
    WriteIntraMacroblock(writer, codes, grid, place, mb);
    return static_cast<int>(writer.bit_count());
}

}  // namespace

std::unique_ptr<Rv40Encoder> Rv40Encoder::Create(int width, int height) {
    if (width < kMinSize || height < kMinSize || width > kMaxWidth || height > kMaxHeight) return nullptr;
    return std::unique_ptr<Rv40Encoder>(new Rv40Encoder(width, height));
}

Rv40Encoder::Rv40Encoder(int width, int height)
    : width_(width),
      height_(height),
      coded_width_(RoundUp(width, 4)),
      coded_height_(RoundUp(height, 4)),
      mb_width_(RoundUp(width, 16) / 16),
      mb_height_(RoundUp(height, 16) / 16),
      source_(mb_width_, mb_height_),
      reconstruction_(mb_width_, mb_height_),
      modes_(mb_width_, mb_height_),
      motion_(mb_width_, mb_height_) {}

MacroblockPlace Rv40Encoder::PlaceOf(int index, int slice_first) const {
    // Neighbours count as the decoder counts them: in this slice.
    const int distance = index - slice_first;
    MacroblockPlace place;
    place.mb_x = index % mb_width_;
    place.mb_y = index / mb_width_;
    place.left = place.mb_x > 0 && distance > 0;
    place.up = distance >= mb_width_;
    place.up_right = place.mb_x + 1 < mb_width_ && distance >= mb_width_ - 1;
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

void Rv40Encoder::Finish(std::vector<MacroblockFilterInfo> filter_info, EncodedFrame out, EncodedFrame* frame) {
    PlaneView planes[3];
    for (int p = 0; p < 3; ++p)
        planes[p] = {reconstruction_.planes[p].samples.data(), reconstruction_.planes[p].stride()};
    FilterPicture(planes, mb_width_, mb_height_, coded_width_, coded_height_, std::move(filter_info));
    reference_ = reconstruction_;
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
    const int quantiser = settings.quantiser;
    const ResidualCodeSet& codes = ChooseResidualCodeSet(quantiser, 0, false);
    const double lambda = Lambda(quantiser);
    std::vector<MacroblockFilterInfo> filter_info(static_cast<std::size_t>(macroblocks));
    EncodedFrame out;

    for (int slice = 0; slice < settings.slices; ++slice) {
        const int first = SliceStart(slice, settings.slices, macroblocks);
        const int end = SliceStart(slice + 1, settings.slices, macroblocks);
        BitWriter writer;
        WriteSliceHeader(writer, HeaderOf(PictureType::kIntra, quantiser, settings.time_stamp, first));
        modes_.Clear();

        for (int index = first; index < end; ++index) {
            const MacroblockPlace place = PlaceOf(index, first);
            IntraMacroblock chosen;
            if (settings.kind != IntraMacroblockKind::k4x4) {
                const int mode = Choose16x16Mode(source_.planes[0], reconstruction_.planes[0], place.mb_x * 16,
                                                 place.mb_y * 16, place.up, place.left);
                chosen = CodeIntra16x16(source_, reconstruction_, place, mode, quantiser);
            }
            if (settings.kind == IntraMacroblockKind::kChosen) {
                const double cost16 = MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y) +
                                      lambda * MacroblockBits(codes, modes_, place, chosen);
                SavedMacroblock saved;
                CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, saved, false);
                IntraMacroblock blocks = CodeIntra4x4(source_, reconstruction_, modes_, place, quantiser);
                const double cost4 = MacroblockError(source_, reconstruction_, place.mb_x, place.mb_y) +
                                     lambda * MacroblockBits(codes, modes_, place, blocks);
                if (cost4 < cost16) {
                    chosen = blocks;
                } else {
                    CopyMacroblock(reconstruction_, place.mb_x, place.mb_y, saved, true);
                }
            } else if (settings.kind == IntraMacroblockKind::k4x4) {
                chosen = CodeIntra4x4(source_, reconstruction_, modes_, place, quantiser);
            }
            SetModes(modes_, place, chosen);
            WriteIntraMacroblock(writer, codes, modes_, place, chosen);

            MacroblockFilterInfo& info = filter_info[static_cast<std::size_t>(index)];
            info.intra = true;
            info.coded_luma = chosen.coded & 0xFFFF;
            info.coded_chroma = (chosen.coded >> 16) & 0xFF;
            info.luma_to_filter = 0xFFFF;
            info.quantiser = quantiser;
        }
        AppendSlice(writer, out);
    }

    Finish(std::move(filter_info), std::move(out), frame);
    return true;
}

bool Rv40Encoder::EncodeInterFrame(const SourcePicture& picture, const InterFrameSettings& settings,
                                   EncodedFrame* frame) {
    const int macroblocks = mb_width_ * mb_height_;
    // At quantiser 31 decoders disagree on the inter code set.
    if (!has_reference_ || settings.quantiser < 0 || settings.quantiser > kMaxQuantiser - 1 || settings.slices < 1 ||
        settings.slices > macroblocks || settings.search_range < 0) {
        return false;
    }
    LoadSource(picture);
    const int quantiser = settings.quantiser;
    const ResidualCodeSet& codes = ChooseResidualCodeSet(quantiser, 0, true);
    std::vector<MacroblockFilterInfo> filter_info(static_cast<std::size_t>(macroblocks));
    EncodedFrame out;
    motion_.Clear();

    for (int slice = 0; slice < settings.slices; ++slice) {
        const int first = SliceStart(slice, settings.slices, macroblocks);
        const int end = SliceStart(slice + 1, settings.slices, macroblocks);
        BitWriter writer;
        WriteSliceHeader(writer, HeaderOf(PictureType::kInter, quantiser, settings.time_stamp, first));
        std::uint32_t skipped = 0;

        for (int index = first; index < end; ++index) {
            const MacroblockPlace place = PlaceOf(index, first);
            const MotionVector predicted = motion_.Predict(place);
            const MotionVector vector = SearchWholeSample(source_, reference_, place.mb_x, place.mb_y, predicted,
                                                          settings.search_range, quantiser);
            const InterMacroblock mb =
                CodeInter16x16(source_, reference_, reconstruction_, place, vector, predicted, quantiser);
            if (mb.vector == MotionVector{} && mb.coded == 0) {
                ++skipped;
            } else {
                writer.PutInterleavedUnsigned(skipped);
                skipped = 0;
                WriteInterMacroblock(writer, codes, place.left || place.up, mb);
            }
            motion_.Set(place.mb_x, place.mb_y, mb.vector);

            MacroblockFilterInfo& info = filter_info[static_cast<std::size_t>(index)];
            info.coded_luma = mb.coded & 0xFFFF;
            info.coded_chroma = (mb.coded >> 16) & 0xFF;
            info.luma_to_filter = motion_.EdgesToFilter(place) | info.coded_luma;
            info.quantiser = quantiser;
        }
        if (skipped > 0) writer.PutInterleavedUnsigned(skipped);
        AppendSlice(writer, out);
    }

    Finish(std::move(filter_info), std::move(out), frame);
    return true;
}

}  // namespace rv40
