/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Frames of our RealVideo 4 encoder, decoded by libavcodec's rv40 decoder:
 * the decoder's pictures equal the encoder's reconstructions to the bit,
 * intra frames over quantisers, sizes, slice counts and both macroblock
 * kinds, P frames over motion, quantisers, sizes and slice counts, and the
 * decoder reports no error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "rv40_decoder.h"
#include "rv40_encoder.h"
#include "synthetic_pictures.h"

namespace {

using rv40::IntraMacroblockKind;
using rv40_test::Content;

// One intra frame to code. It stays an aggregate so that the case lists can fill it by position
// and leave out mode_trials, which then takes its default.
struct IntraCase {
    Content content;
    int width;
    int height;
    int quantiser;
    int slices;
    IntraMacroblockKind kind;
    int mode_trials = rv40::kAllIntraModeTrials;  // 1: modes by Hadamard cost alone
};

// GoogleTest prints a failing case with this operator, and the PSNR lines use it too. The names
// are looked up by the enumerator's value, so kKinds must keep the order of IntraMacroblockKind.
std::ostream& operator<<(std::ostream& out, const IntraCase& c) {
    static const char* const kKinds[] = {"chosen", "16x16", "4x4"};
    return out << rv40_test::ContentName(c.content) << ' ' << c.width << 'x' << c.height << " q" << c.quantiser << ' '
               << c.slices << " slices " << kKinds[static_cast<int>(c.kind)] << ' ' << c.mode_trials << " mode trials";
}

// The first row and column where two planes differ, as "(x, y): a != b".
std::string FirstDifference(const std::uint8_t* decoded, const std::uint8_t* reconstructed,
                            std::ptrdiff_t reconstructed_stride, int width, int height) {
    // The decoded plane is tightly packed, so its rows are width apart, while the reconstruction's
    // rows are reconstructed_stride apart. The scan goes row by row, so the sample reported is the
    // topmost one, and the leftmost in its row.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int a = decoded[y * width + x];
            const int b = reconstructed[y * reconstructed_stride + x];
            if (a != b) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): decoded " + std::to_string(a) +
                       ", reconstructed " + std::to_string(b);
            }
        }
    }
    // An empty string means the planes are equal; the tests compare against it, so that a failure
    // prints the position and both values instead of a bare false.
    return "";
}

// Measures the encoder's current reconstruction against the source, so it must be called before
// another frame is encoded. It covers the source's own width and height, not the larger coded
// size.
double LumaPsnr(const rv40_test::SyntheticPicture& source, const rv40::Rv40Encoder& encoder) {
    double error = 0;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const double d = source.planes[0][static_cast<std::size_t>(y) * source.width + x] -
                             encoder.reconstructed(0)[y * encoder.reconstructed_stride(0) + x];
            error += d * d;
        }
    }
    const double mse = error / (static_cast<double>(source.width) * source.height);
    // Equal pictures would divide by zero, so they are given 99 dB. A mean squared error of 1
    // gives 10 * log10(65025), about 48.13 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The fixture holds no state: each case makes its own encoder and decoder, so no reference picture
// or codec state passes from one case to the next.
class Rv40IntraFrames : public testing::TestWithParam<IntraCase> {};

// Codes one picture, decodes it and compares the three planes at the coded size. The decoder
// predicts from its own output, so a single wrong sample can spread to later blocks; the first
// difference is the one to look into.
TEST_P(Rv40IntraFrames, DecodeToTheReconstructionBitForBit) {
    const IntraCase& c = GetParam();
    // The quantiser is passed where the P frame test passes 0 or 40 to change scene, so cases that
    // differ in quantiser may also differ in content.
    const rv40_test::SyntheticPicture source = rv40_test::MakePicture(c.content, c.width, c.height, c.quantiser);
    std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(c.width, c.height);
    ASSERT_NE(encoder, nullptr);
    rv40::IntraFrameSettings settings;
    settings.quantiser = c.quantiser;
    settings.slices = c.slices;
    settings.kind = c.kind;
    settings.intra_mode_trials = c.mode_trials;
    rv40::EncodedFrame frame;
    ASSERT_TRUE(encoder->EncodeIntraFrame(source.View(), settings, &frame));
    // There is one offset for each slice, so this checks that the encoder made exactly the number
    // asked for, neither merging nor adding slices.
    ASSERT_EQ(frame.slice_offsets.size(), static_cast<std::size_t>(c.slices));

    // The counter runs on through the whole process, so only its change across this decode says
    // anything about this frame.
    const int errors_before = rv40_test::Rv40Decoder::logged_errors();
    rv40_test::Rv40Decoder decoder(encoder->coded_width(), encoder->coded_height());
    rv40_test::DecodedPicture decoded;
    std::string error;
    ASSERT_TRUE(decoder.DecodeOne(frame, &decoded, &error)) << error;
    // libavcodec can conceal damage and still hand out a picture, so a successful decode is not
    // enough: the log count and the frame's error flags must show nothing either.
    EXPECT_EQ(rv40_test::Rv40Decoder::logged_errors(), errors_before) << "the decoder logged errors";
    EXPECT_EQ(decoded.decode_error_flags, 0) << "the decoder concealed errors";
    ASSERT_EQ(decoded.width, encoder->coded_width());
    ASSERT_EQ(decoded.height, encoder->coded_height());
    for (int p = 0; p < 3; ++p) {
        // Plain halving matches the decoder wrapper, which rounds chroma up, as long as the coded
        // width and height are even.
        const int w = p == 0 ? decoded.width : decoded.width / 2;
        const int h = p == 0 ? decoded.height : decoded.height / 2;
        EXPECT_EQ(FirstDifference(decoded.planes[p].data(), encoder->reconstructed(p), encoder->reconstructed_stride(p),
                                  w, h),
                  "")
            << "plane " << p;
    }
    // The PSNR and size are printed for information and nothing is checked against them: a coarse
    // quantiser may lower the quality, but never the match between decoder and encoder.
    std::printf("[ PSNR     ] %-48s Y %.2f dB, %zu bytes\n", testing::PrintToString(c).c_str(),
                LumaPsnr(source, *encoder), frame.bytes.size());
}

constexpr IntraMacroblockKind kChosen = IntraMacroblockKind::kChosen;
constexpr IntraMacroblockKind k16 = IntraMacroblockKind::k16x16;
constexpr IntraMacroblockKind k4 = IntraMacroblockKind::k4x4;

// Fields go by position, in the order of IntraCase. A 48x48 picture has 3 x 3 macroblocks, so its
// 9 slices hold one each, the most it can have. An 80x64 picture has 4 rows of 5 macroblocks, so
// with 5 or 7 slices some must start in the middle of a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rv40IntraFrames,
    testing::Values(
        // Quantisers across the range, each macroblock kind.
        IntraCase{Content::kMixed, 64, 48, 0, 1, kChosen}, IntraCase{Content::kMixed, 64, 48, 8, 1, kChosen},
        IntraCase{Content::kMixed, 64, 48, 16, 1, kChosen}, IntraCase{Content::kMixed, 64, 48, 24, 1, kChosen},
        IntraCase{Content::kMixed, 64, 48, 31, 1, kChosen}, IntraCase{Content::kMixed, 64, 48, 4, 1, k16},
        IntraCase{Content::kMixed, 64, 48, 20, 1, k16}, IntraCase{Content::kMixed, 64, 48, 30, 1, k16},
        IntraCase{Content::kMixed, 64, 48, 4, 1, k4}, IntraCase{Content::kMixed, 64, 48, 20, 1, k4},
        IntraCase{Content::kMixed, 64, 48, 30, 1, k4},
        // Each content alone.
        IntraCase{Content::kGradient, 48, 32, 12, 1, kChosen}, IntraCase{Content::kNoise, 48, 32, 12, 1, kChosen},
        IntraCase{Content::kText, 48, 32, 12, 1, kChosen}, IntraCase{Content::kFlat, 48, 32, 12, 1, kChosen},
        IntraCase{Content::kNoise, 32, 32, 0, 1, k16}, IntraCase{Content::kNoise, 32, 32, 0, 1, k4},
        // Sizes that are not multiples of 16, and standard ones.
        IntraCase{Content::kMixed, 16, 16, 10, 1, kChosen}, IntraCase{Content::kMixed, 33, 17, 10, 1, kChosen},
        IntraCase{Content::kMixed, 176, 144, 14, 1, kChosen}, IntraCase{Content::kMixed, 320, 240, 18, 1, kChosen},
        IntraCase{Content::kMixed, 350, 238, 22, 1, kChosen}, IntraCase{Content::kText, 35, 21, 6, 1, k4},
        // Several slices, some starting within a row of macroblocks.
        IntraCase{Content::kMixed, 64, 48, 12, 2, kChosen}, IntraCase{Content::kMixed, 80, 64, 12, 7, kChosen},
        IntraCase{Content::kMixed, 80, 64, 20, 5, k4}, IntraCase{Content::kMixed, 80, 64, 20, 5, k16},
        IntraCase{Content::kMixed, 176, 144, 16, 4, kChosen}, IntraCase{Content::kText, 48, 48, 8, 9, kChosen},
        // Modes by their Hadamard cost alone, or by a few coded in full.
        IntraCase{Content::kText, 64, 48, 12, 1, k4, 1}, IntraCase{Content::kMixed, 80, 64, 20, 3, kChosen, 1},
        IntraCase{Content::kText, 64, 48, 24, 2, kChosen, 3}));

// A sequence of one intra frame and the P frames after it. The defaults let most cases stop after
// shift_y; setting a later field means writing out those before it, since the lists fill them by
// position.
struct InterCase {
    Content content;
    int width;
    int height;
    int quantiser;
    int slices;
    // Frame n is drawn at n times the shift from the start, so a shift of 20 moves the content 5
    // samples a frame and has it 15 samples away by the fourth.
    int shift_x;  // motion of the content per frame, in quarters of a luma sample
    int shift_y;
    bool new_scene = false;  // other content from the third frame on
    // A kind other than kChosen forces one partition type on the P frames. This field, effort and
    // weigh_every_partition do not reach the intra frame that opens the sequence.
    rv40::InterMacroblockKind kind = rv40::InterMacroblockKind::kChosen;
    rv40::InterSearchEffort effort = rv40::InterSearchEffort::kAll;
    // Handed to Rv40Encoder::Create, so it holds for the whole sequence, the intra frame included.
    // It may exceed the number of slices.
    int threads = 1;
    bool weigh_every_partition = false;
};

// As with the intra cases, kKinds is looked up by value and must keep the order of
// InterMacroblockKind. The effort is printed as its number.
std::ostream& operator<<(std::ostream& out, const InterCase& c) {
    static const char* const kKinds[] = {"chosen", "16x16", "8x8", "16x8", "8x16", "mixed 16x16"};
    return out << rv40_test::ContentName(c.content) << ' ' << c.width << 'x' << c.height << " q" << c.quantiser << ' '
               << c.slices << " slices moving " << c.shift_x << "/4," << c.shift_y << "/4"
               << (c.new_scene ? " cut " : " ") << kKinds[static_cast<int>(c.kind)] << " effort "
               << static_cast<int>(c.effort) << ' ' << c.threads << " threads"
               << (c.weigh_every_partition ? " every partition weighed" : "");
}

class Rv40InterFrames : public testing::TestWithParam<InterCase> {};

// Encodes the whole sequence first, keeping each reconstruction, then decodes it in one run. P
// frames predict from earlier pictures, so a mismatch in one frame usually carries into those
// after it; start from the lowest frame number reported.
TEST_P(Rv40InterFrames, DecodeToTheReconstructionsBitForBit) {
    const InterCase& c = GetParam();
    // With four frames, a new scene at the third gives one P frame coded across the cut and
    // another predicted from the new content.
    constexpr int kFrames = 4;
    std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(c.width, c.height, c.threads);
    ASSERT_NE(encoder, nullptr);
    std::vector<rv40::EncodedFrame> frames(kFrames);
    // Indexed by plane, then by frame.
    std::vector<std::vector<std::uint8_t>> reconstructions[3];
    for (int n = 0; n < kFrames; ++n) {
        // The two last arguments are the content's displacement in quarter samples, counted from
        // the first frame and not from the one before. The fourth changes from 0 to 40 at the
        // third frame when the case asks for a new scene.
        const rv40_test::SyntheticPicture source = rv40_test::MakePicture(
            c.content, c.width, c.height, c.new_scene && n >= 2 ? 40 : 0, n * c.shift_x, n * c.shift_y);
        // The first frame must be intra, since the encoder refuses a P frame with nothing before
        // it. It takes only the quantiser and slice count from the case.
        if (n == 0) {
            rv40::IntraFrameSettings settings;
            settings.quantiser = c.quantiser;
            settings.slices = c.slices;
            ASSERT_TRUE(encoder->EncodeIntraFrame(source.View(), settings, &frames[n]));
        } else {
            rv40::InterFrameSettings settings;
            settings.quantiser = c.quantiser;
            settings.slices = c.slices;
            settings.time_stamp = n * 100;
            settings.kind = c.kind;
            settings.effort = c.effort;
            settings.weigh_every_partition = c.weigh_every_partition;
            // The least effort with few intra mode trials, as the low
            // complexity has them.
            if (c.effort == rv40::InterSearchEffort::kFew) settings.intra_mode_trials = 3;
            ASSERT_TRUE(encoder->EncodeInterFrame(source.View(), settings, &frames[n]));
        }
        // The encoder gives access to one reconstruction, that of the frame just coded, so it has
        // to be copied out before the next one is encoded. Rows are packed on the way, which lets
        // the comparison below use the width as the stride.
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? encoder->coded_width() : encoder->coded_width() / 2;
            const int h = p == 0 ? encoder->coded_height() : encoder->coded_height() / 2;
            std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                std::copy(encoder->reconstructed(p) + y * encoder->reconstructed_stride(p),
                          encoder->reconstructed(p) + y * encoder->reconstructed_stride(p) + w,
                          plane.begin() + static_cast<std::ptrdiff_t>(y) * w);
            }
            reconstructions[p].push_back(std::move(plane));
        }
        std::printf("[ PSNR     ] %-48s frame %d Y %.2f dB, %zu bytes\n", testing::PrintToString(c).c_str(), n,
                    LumaPsnr(source, *encoder), frames[n].bytes.size());
    }

    const int errors_before = rv40_test::Rv40Decoder::logged_errors();
    // One decoder takes the whole sequence, as each P frame needs the pictures decoded before it.
    rv40_test::Rv40Decoder decoder(encoder->coded_width(), encoder->coded_height());
    std::vector<rv40_test::DecodedPicture> decoded;
    std::string error;
    // DecodeAll fails unless it gets one picture for each frame, so decoded[n] exists for every n
    // below.
    ASSERT_TRUE(decoder.DecodeAll(frames, &decoded, &error)) << error;
    EXPECT_EQ(rv40_test::Rv40Decoder::logged_errors(), errors_before) << "the decoder logged errors";
    for (int n = 0; n < kFrames; ++n) {
        EXPECT_EQ(decoded[n].decode_error_flags, 0) << "the decoder concealed errors in frame " << n;
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? decoded[n].width : decoded[n].width / 2;
            const int h = p == 0 ? decoded[n].height : decoded[n].height / 2;
            EXPECT_EQ(FirstDifference(decoded[n].planes[p].data(), reconstructions[p][n].data(), w, w, h), "")
                << "frame " << n << " plane " << p;
        }
    }
}

// The kWaves cases shift the content by 0 to -3 quarters each way, so that the best vectors land
// on the different fractions. The pair -3, -3 is left out: a vector of 3/4 both across and down is
// never coded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rv40InterFrames,
    testing::Values(
        InterCase{Content::kMixed, 64, 48, 16, 1, 0, 0}, InterCase{Content::kMixed, 64, 48, 16, 1, 8, 4},
        InterCase{Content::kMixed, 64, 48, 4, 1, 12, -8}, InterCase{Content::kMixed, 64, 48, 28, 1, -4, 12},
        InterCase{Content::kText, 80, 64, 10, 1, 20, 0}, InterCase{Content::kGradient, 48, 32, 12, 1, 4, 4},
        InterCase{Content::kNoise, 48, 32, 20, 1, 8, 8}, InterCase{Content::kMixed, 33, 17, 12, 1, 4, 0},
        InterCase{Content::kMixed, 176, 144, 18, 3, 16, 8}, InterCase{Content::kMixed, 80, 64, 14, 5, -12, 4},
        // Intra macroblocks in P frames, where a new scene begins.
        InterCase{Content::kMixed, 64, 48, 12, 1, 4, 4, true}, InterCase{Content::kMixed, 96, 64, 24, 4, 0, 8, true},
        InterCase{Content::kNoise, 64, 48, 6, 3, 8, 0, true},
        // Every partition type coded in full before the choice.
        InterCase{Content::kMixed, 64, 48, 16, 1, 8, 4, false, rv40::InterMacroblockKind::kChosen,
                  rv40::InterSearchEffort::kAll, 1, true},
        InterCase{Content::kText, 96, 64, 24, 2, 12, -4, true, rv40::InterMacroblockKind::kChosen,
                  rv40::InterSearchEffort::kAll, 1, true},
        InterCase{Content::kWaves, 64, 48, 4, 1, -1, -3, false, rv40::InterMacroblockKind::kChosen,
                  rv40::InterSearchEffort::kAll, 1, true},
        // Content whose best vectors fall between samples: every
        // quarter-sample position coded.
        InterCase{Content::kGradient, 96, 64, 2, 1, 4, 12}, InterCase{Content::kText, 96, 64, 16, 2, 12, 4},
        InterCase{Content::kWaves, 64, 48, 4, 1, -1, 0}, InterCase{Content::kWaves, 64, 48, 4, 1, -2, 0},
        InterCase{Content::kWaves, 64, 48, 4, 1, -3, 0}, InterCase{Content::kWaves, 64, 48, 4, 1, 0, -1},
        InterCase{Content::kWaves, 64, 48, 4, 1, 0, -2}, InterCase{Content::kWaves, 64, 48, 4, 1, 0, -3},
        InterCase{Content::kWaves, 64, 48, 4, 1, -1, -1}, InterCase{Content::kWaves, 64, 48, 4, 1, -1, -2},
        InterCase{Content::kWaves, 64, 48, 4, 1, -1, -3}, InterCase{Content::kWaves, 64, 48, 4, 1, -2, -1},
        InterCase{Content::kWaves, 64, 48, 4, 1, -2, -2}, InterCase{Content::kWaves, 64, 48, 4, 1, -2, -3},
        InterCase{Content::kWaves, 64, 48, 4, 1, -3, -1}, InterCase{Content::kWaves, 64, 48, 4, 1, -3, -2}));

// These short names keep the tables below readable; each forces its partition type on the P frames
// through InterFrameSettings::kind.
constexpr rv40::InterMacroblockKind k8x8 = rv40::InterMacroblockKind::k8x8;
constexpr rv40::InterMacroblockKind k16x8 = rv40::InterMacroblockKind::k16x8;
constexpr rv40::InterMacroblockKind k8x16 = rv40::InterMacroblockKind::k8x16;
// A partition type, not the picture content Content::kMixed; a case may use both, one as its first
// field and one as its kind.
constexpr rv40::InterMacroblockKind kMixed = rv40::InterMacroblockKind::kMixed16x16;
// Named apart from kChosen above, which is the intra kind in the same namespace.
constexpr rv40::InterMacroblockKind kChosenInter = rv40::InterMacroblockKind::kChosen;

// Every macroblock of one partition type (tiles that move each their own way
// give their partitions vectors unlike their neighbours', so that every
// rule of the vectors' prediction is met), then chosen among all types.
INSTANTIATE_TEST_SUITE_P(Partitions, Rv40InterFrames,
                         testing::Values(InterCase{Content::kTiles, 64, 48, 12, 1, 4, 4, false, k8x8},
                                         InterCase{Content::kTiles, 64, 48, 12, 1, 4, 4, false, k16x8},
                                         InterCase{Content::kTiles, 64, 48, 12, 1, 4, 4, false, k8x16},
                                         InterCase{Content::kTiles, 64, 48, 12, 1, 4, 4, false, kMixed},
                                         // Sizes that are not multiples of 16, several slices, quantisers
                                         // across the range, quarter-sample vectors.
                                         InterCase{Content::kTiles, 33, 17, 2, 1, 4, -4, false, k8x8},
                                         InterCase{Content::kTiles, 100, 70, 26, 5, -4, 4, false, k8x8},
                                         InterCase{Content::kTiles, 100, 70, 20, 4, 4, 8, false, k16x8},
                                         InterCase{Content::kTiles, 100, 70, 6, 7, 8, -4, false, k8x16},
                                         InterCase{Content::kTiles, 100, 70, 30, 3, 4, 4, false, kMixed},
                                         InterCase{Content::kMixed, 35, 21, 0, 2, 4, 4, false, kMixed},
                                         InterCase{Content::kWaves, 64, 48, 4, 2, -1, -2, false, k8x8},
                                         InterCase{Content::kWaves, 64, 48, 10, 3, -3, -1, false, k16x8},
                                         InterCase{Content::kWaves, 64, 48, 16, 1, -2, -3, false, k8x16},
                                         InterCase{Content::kWaves, 64, 48, 8, 1, -1, -1, false, kMixed},
                                         InterCase{Content::kTiles, 176, 144, 14, 1, 4, 4, false, kChosenInter},
                                         InterCase{Content::kTiles, 100, 70, 24, 6, -4, 8, false, kChosenInter},
                                         InterCase{Content::kTiles, 64, 48, 4, 2, 4, 4, true, kChosenInter}));

// Besides the search itself, this effort makes the test body lower intra_mode_trials to 3 for the
// P frames.
constexpr rv40::InterSearchEffort kFew = rv40::InterSearchEffort::kFew;
constexpr rv40::InterSearchEffort kLikely = rv40::InterSearchEffort::kLikely;
constexpr rv40::InterSearchEffort kAll = rv40::InterSearchEffort::kAll;

// The lesser search efforts, and slices coded on several threads at once,
// more threads than slices among them.
INSTANTIATE_TEST_SUITE_P(
    Threads, Rv40InterFrames,
    testing::Values(InterCase{Content::kTiles, 100, 70, 18, 5, -4, 8, false, kChosenInter, kLikely, 2},
                    InterCase{Content::kMixed, 96, 64, 24, 4, 0, 8, true, kChosenInter, kFew, 3},
                    InterCase{Content::kTiles, 176, 144, 14, 7, 4, 4, true, kChosenInter, kAll, 4},
                    InterCase{Content::kText, 80, 64, 10, 2, 20, 0, false, kChosenInter, kLikely, 8},
                    InterCase{Content::kWaves, 64, 48, 8, 3, -1, -1, false, kMixed, kAll, 2},
                    InterCase{Content::kTiles, 100, 70, 20, 4, 4, 8, false, k16x8, kLikely, 3}));

// Any number of threads codes the bitstream that one thread codes, and the
// same reconstruction.
TEST(Rv40Encoder, CodesTheSameFramesOnAnyNumberOfThreads) {
    constexpr int kWidth = 176;
    constexpr int kHeight = 144;
    // Six slices let the thread counts below fall under, on and over the number of slices.
    constexpr int kSlices = 6;
    // Codes the same four frames with a given number of threads and hands back the bitstreams and
    // the last luma plane. An ASSERT in a lambda leaves only the lambda, so after a failure the
    // caller goes on with fewer frames.
    const auto code = [&](int threads, std::vector<rv40::EncodedFrame>& frames, std::vector<std::uint8_t>& last) {
        std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(kWidth, kHeight, threads);
        ASSERT_NE(encoder, nullptr);
        for (int n = 0; n < 4; ++n) {
            // The tiles move 1.5 samples right and 0.75 up or the reverse per frame, by the sign
            // convention of MakePicture, so displacements fall between samples. The last frame
            // switches to other content, which the frame before it predicts badly.
            const rv40_test::SyntheticPicture source =
                rv40_test::MakePicture(n < 3 ? Content::kTiles : Content::kMixed, kWidth, kHeight, 0, n * 6, n * -3);
            rv40::EncodedFrame frame;
            if (n == 0) {
                rv40::IntraFrameSettings settings;
                settings.quantiser = 16;
                settings.slices = kSlices;
                ASSERT_TRUE(encoder->EncodeIntraFrame(source.View(), settings, &frame));
            } else {
                rv40::InterFrameSettings settings;
                settings.quantiser = 16;
                settings.slices = kSlices;
                // The third frame uses the lesser effort, so both search paths are compared across
                // thread counts in one sequence.
                settings.effort = n == 2 ? kLikely : kAll;
                ASSERT_TRUE(encoder->EncodeInterFrame(source.View(), settings, &frame));
            }
            frames.push_back(std::move(frame));
        }
        // Copies whole strides, so anything stored between the coded width and the next row is
        // compared as well.
        last.assign(encoder->reconstructed(0),
                    encoder->reconstructed(0) + encoder->reconstructed_stride(0) * encoder->coded_height());
    };
    std::vector<rv40::EncodedFrame> one;
    std::vector<std::uint8_t> one_last;
    // The result of a single thread is the reference for every other count.
    code(1, one, one_last);
    for (const int threads : {2, 3, 6, 9}) {
        std::vector<rv40::EncodedFrame> many;
        std::vector<std::uint8_t> many_last;
        code(threads, many, many_last);
        // Stops here if a run ended early, since the loop below indexes both lists by the same n.
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t n = 0; n < one.size(); ++n) {
            // The offsets are compared apart from the bytes, as they are what the decoder uses to
            // find each slice in them.
            EXPECT_EQ(many[n].bytes, one[n].bytes) << threads << " threads, frame " << n;
            EXPECT_EQ(many[n].slice_offsets, one[n].slice_offsets) << threads << " threads, frame " << n;
        }
        EXPECT_EQ(many_last, one_last) << threads << " threads";
    }
}

// Each refusal changes one thing from settings that are otherwise accepted, so that it can have
// only one cause. The order of the calls matters, because a successful intra frame changes what
// the encoder accepts next.
TEST(Rv40Encoder, RefusesSizesAndSettingsOutOfRange) {
    // The other dimension stays at 16, a size the intra cases do code, so the refusal comes from
    // the one out of range. The last call keeps a valid size and asks for no threads.
    EXPECT_EQ(rv40::Rv40Encoder::Create(15, 16), nullptr);
    EXPECT_EQ(rv40::Rv40Encoder::Create(16, 1081), nullptr);
    EXPECT_EQ(rv40::Rv40Encoder::Create(1921, 16), nullptr);
    EXPECT_EQ(rv40::Rv40Encoder::Create(16, 16, 0), nullptr);
    std::unique_ptr<rv40::Rv40Encoder> encoder = rv40::Rv40Encoder::Create(32, 16);
    ASSERT_NE(encoder, nullptr);
    const rv40_test::SyntheticPicture source = rv40_test::MakePicture(Content::kFlat, 32, 16);
    rv40::EncodedFrame frame;
    rv40::IntraFrameSettings settings;
    // One past 31, the highest quantiser the intra cases code. It goes back to 10 before the slice
    // counts are tried, so that those refusals come from the slices alone.
    settings.quantiser = 32;
    EXPECT_FALSE(encoder->EncodeIntraFrame(source.View(), settings, &frame));
    settings.quantiser = 10;
    // A slice holds at least one macroblock, and 32x16 has only two to share out.
    settings.slices = 3;  // two macroblocks
    EXPECT_FALSE(encoder->EncodeIntraFrame(source.View(), settings, &frame));
    settings.slices = 0;
    EXPECT_FALSE(encoder->EncodeIntraFrame(source.View(), settings, &frame));

    // This must come before the first intra frame that succeeds: the refused ones above leave the
    // encoder with nothing to predict from.
    rv40::InterFrameSettings inter;
    EXPECT_FALSE(encoder->EncodeInterFrame(source.View(), inter, &frame)) << "a P frame needs a frame before it";
    settings.slices = 1;
    ASSERT_TRUE(encoder->EncodeIntraFrame(source.View(), settings, &frame));
    // The same settings that were refused above now pass, so the missing reference was the only
    // obstacle.
    EXPECT_TRUE(encoder->EncodeInterFrame(source.View(), inter, &frame));
    // P frames stop at a lower quantiser than intra frames: 31 is coded by an intra case above but
    // refused here, while the partition cases code P frames at 30.
    inter.quantiser = 31;
    EXPECT_FALSE(encoder->EncodeInterFrame(source.View(), inter, &frame));
}

}  // namespace
