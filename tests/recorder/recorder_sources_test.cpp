/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The frame layout of the test pattern and of decoded pictures, the
// progress text and the error sentences.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ostream>
#include <string>

#include "error_sentences.h"
#include "input_reader.h"
#include "interrupt_signals.h"
#include "media_inputs.h"
#include "preview_window.h"
#include "progress_line.h"
#include "test_pattern_source.h"

namespace {

struct Pixel {
    int b, g, r, x;
};

Pixel At(const FrameBuffer& frame, int width, int height, int x, int top_row) {
    // Frames are stored bottom-up: the picture's top row is the last in memory.
    const unsigned char* p = frame.data() + (static_cast<size_t>(height - 1 - top_row) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class TestPatternFrames : public testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;
    void SetUp() override {
        RecorderOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.fps = 25;
        input_ = OpenTestPattern(options);
    }
    MediaInput input_;
};

TEST_F(TestPatternFrames, CaptionBandIsAtTheTopOfThePicture) {
    FrameBuffer frame;
    ASSERT_TRUE(input_.video->ReadFrame(0, frame));
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth) * kHeight * 4);
    // Leftmost column of the top row: the black caption band.
    const Pixel top = At(frame, kWidth, kHeight, 0, 0);
    EXPECT_EQ(top.b + top.g + top.r, 0);
    // The bottom row is a bright bar, not black.
    const Pixel bottom = At(frame, kWidth, kHeight, 0, kHeight - 1);
    EXPECT_GT(bottom.b + bottom.g + bottom.r, 300);
    EXPECT_EQ(bottom.x, 0);
}

TEST_F(TestPatternFrames, PictureMovesFromFrameToFrame) {
    FrameBuffer first, second;
    ASSERT_TRUE(input_.video->ReadFrame(0, first));
    ASSERT_TRUE(input_.video->ReadFrame(1, second));
    EXPECT_NE(first, second);
}

// A lavfi input of width x height: white above, black below.
RecorderOptions HalfWhiteInput(int width, int height) {
    RecorderOptions options;
    options.input_format = "lavfi";
    options.input_url = "color=c=white:s=" + std::to_string(width) + "x" + std::to_string(height) +
                        ":r=25:d=1,drawbox=x=0:y=ih/2:w=iw:h=ih/2:color=black:t=fill";
    options.fps = 25;
    options.audio = false;
    return options;
}

// Every pixel of a frame of width x height, rows bottom-up: white above
// the middle, black below (a few rows either side of it left out).
testing::AssertionResult WhiteAboveBlack(const FrameBuffer& frame, int width, int height) {
    if (frame.size() != static_cast<size_t>(width) * height * 4) {
        return testing::AssertionFailure() << "a frame of " << frame.size() << " bytes, not " << width << "x" << height;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel pixel = At(frame, width, height, x, y);
            const int level = pixel.b + pixel.g + pixel.r;
            if ((y < height / 2 - 2 && level <= 3 * 230) || (y > height / 2 + 2 && level >= 3 * 25)) {
                return testing::AssertionFailure() << "level " << level << " at " << x << "," << y;
            }
        }
    }
    return testing::AssertionSuccess();
}

// Decoded pictures are converted straight into the pushed frame when its
// rows are aligned (a width that is a multiple of 8 pixels) and through an
// aligned picture otherwise. Either way every byte of the frame is written,
// rows bottom-up, whatever the frame buffer held before.
class DecodedFrames : public testing::TestWithParam<int> {};

TEST_P(DecodedFrames, FillTheWholeFrameRightWayUp) {
    const int width = GetParam(), height = 120;
    RecorderOptions options = HalfWhiteInput(width, height);
    options.width = width;
    options.height = height;
    MediaInput input;
    std::string problem;
    // An SDK that states no coded-size rule: the frames are pushed at the width asked.
    ASSERT_EQ(OpenMediaInput(options, AsAsked, input, &problem), InputOpening::kOpened) << problem;
    for (const auto& reader : input.readers) reader->Start(std::chrono::steady_clock::now(), false);
    FrameBuffer frame(static_cast<size_t>(width) * height * 4, 0x80);  // neither white nor black
    for (long long index : {0, 1}) {
        ASSERT_TRUE(input.video->ReadFrame(index, frame)) << input.video->Failure();
        ASSERT_TRUE(WhiteAboveBlack(frame, width, height)) << "frame " << index;
        std::fill(frame.begin(), frame.end(), 0x80);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DecodedFrames, testing::Values(320, 324));

// Decoded pictures are given as planar YUV 4:2:0 of limited range at the
// pushed size: as the decoder gives them where they come at that size,
// scaled to it otherwise. White above the middle, black below, no colour.
struct PlanesCase {
    const char* name;
    int input_width, pushed_width;  // 120 rows each
};

void PrintTo(const PlanesCase& c, std::ostream* out) { *out << c.name; }

class DecodedPlanes : public testing::TestWithParam<PlanesCase> {};

TEST_P(DecodedPlanes, HoldTheWholePictureInLimitedRange) {
    const PlanesCase& c = GetParam();
    constexpr int kHeight = 120;
    const CodedSizeRule sdk = [&](int, int) { return CodedSize{{c.pushed_width, kHeight}, true}; };
    MediaInput input;
    std::string problem;
    ASSERT_EQ(OpenMediaInput(HalfWhiteInput(c.input_width, kHeight), sdk, input, &problem), InputOpening::kOpened)
        << problem;
    ASSERT_EQ(input.video->Layout(), PictureLayout::kYuv420);
    for (const auto& reader : input.readers) reader->Start(std::chrono::steady_clock::now(), false);
    PicturePlanes planes;
    ASSERT_TRUE(input.video->ReadPlanes(0, planes)) << input.video->Failure();
    const int chroma_width = (c.pushed_width + 1) / 2;
    ASSERT_GE(planes.stride[0], c.pushed_width);
    ASSERT_GE(planes.stride[1], chroma_width);
    ASSERT_GE(planes.stride[2], chroma_width);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < c.pushed_width; ++x) {
            const int luma = planes.data[0][y * planes.stride[0] + x];
            if (y < kHeight / 2 - 2) {
                ASSERT_GE(luma, 230) << x << "," << y;
            }
            if (y > kHeight / 2 + 2) {
                ASSERT_LE(luma, 20) << x << "," << y;
            }
            ASSERT_GE(luma, 16) << x << "," << y;  // limited range
            ASSERT_LE(luma, 235) << x << "," << y;
        }
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < chroma_width; ++x) {
                ASSERT_NEAR(planes.data[plane][y * planes.stride[plane] + x], 128, 3) << plane << ":" << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recorder, DecodedPlanes,
                         testing::Values(PlanesCase{"as_they_come", 320, 320}, PlanesCase{"scaled_down", 640, 320},
                                         PlanesCase{"to_an_unaligned_width", 320, 324}),
                         [](const testing::TestParamInfo<PlanesCase>& info) { return info.param.name; });

// A decoded input is pushed at the size the SDK states it codes it at:
// its pictures are scaled once, straight into frames of that size, while
// the size asked stays what the report compares the file with. The sizes
// are those our SDK codes under the audiences' caps.
struct CappedInputCase {
    std::string name;
    int width, height;  // the input's, and the size asked
    int pushed_width, pushed_height;
};

void PrintTo(const CappedInputCase& c, std::ostream* out) { *out << c.name; }

class CappedDecodedFrames : public testing::TestWithParam<CappedInputCase> {};

TEST_P(CappedDecodedFrames, ArePushedAtTheCodedSize) {
    const CappedInputCase& c = GetParam();
    int asked_width = 0, asked_height = 0;
    const CodedSizeRule sdk = [&](int width, int height) {
        asked_width = width;
        asked_height = height;
        return CodedSize{{c.pushed_width, c.pushed_height}, true};
    };
    RecorderOptions options = HalfWhiteInput(c.width, c.height);
    MediaInput input;
    std::string problem;
    ASSERT_EQ(OpenMediaInput(options, sdk, input, &problem), InputOpening::kOpened) << problem;
    EXPECT_EQ(asked_width, c.width);
    EXPECT_EQ(asked_height, c.height);
    EXPECT_TRUE(input.coded.stated);
    EXPECT_EQ(input.asked_width, c.width);
    EXPECT_EQ(input.asked_height, c.height);
    EXPECT_EQ(input.width, c.pushed_width);
    EXPECT_EQ(input.height, c.pushed_height);
    for (const auto& reader : input.readers) reader->Start(std::chrono::steady_clock::now(), false);
    FrameBuffer frame;
    ASSERT_TRUE(input.video->ReadFrame(0, frame)) << input.video->Failure();
    EXPECT_TRUE(WhiteAboveBlack(frame, c.pushed_width, c.pushed_height));
}

INSTANTIATE_TEST_SUITE_P(Recorder, CappedDecodedFrames,
                         testing::Values(CappedInputCase{"hd_under_the_default_cap", 1920, 1080, 1280, 720},
                                         CappedInputCase{"hd_under_a_narrowband_cap", 1920, 1080, 160, 88},
                                         CappedInputCase{"portrait_under_a_narrowband_cap", 480, 640, 120, 160},
                                         CappedInputCase{"within_the_cap", 640, 360, 640, 360},
                                         CappedInputCase{"within_the_cap_cut_to_the_codec_s_multiple", 322, 240, 320,
                                                         240}),
                         [](const testing::TestParamInfo<CappedInputCase>& info) { return info.param.name; });

TEST_F(TestPatternFrames, ToneIsOneKilohertzOnBothChannels) {
    ASSERT_NE(input_.audio, nullptr);
    std::vector<int16_t> samples(2 * kAudioRate / 10);
    ASSERT_EQ(input_.audio->ReadSamples(samples.data(), kAudioRate / 10), kAudioRate / 10);
    int crossings = 0;
    for (size_t i = 2; i < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]);
        if ((samples[i - 2] < 0) != (samples[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings, 200, 2);  // 100 periods in 0.1 s
}

ProgressState SomeProgress() {
    ProgressState state;
    state.media_seconds = 5.0;
    state.wall_seconds = 2.5;
    state.total_seconds = 10.0;
    state.dropped = 1;
    state.repeated = 2;
    state.bit_rate = 1308000;
    state.file_bytes = 1200000;
    return state;
}

struct WidthCase {
    size_t width;
    const char* line;
};

class ProgressLineText : public testing::TestWithParam<WidthCase> {};

// The least needed parts give way first, whole; the time always stays.
TEST_P(ProgressLineText, FitsTheWidth) {
    EXPECT_EQ(ProgressLine::Format(SomeProgress(), GetParam().width), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ProgressLineText,
    testing::Values(WidthCase{200, "recorded 00:00:05.0  speed 2.00x  50%  1 dropped  2 repeated  1308 kbit/s  1.2 MB  "
                                   "00:00:02.5 left"},
                    WidthCase{81, "recorded 00:00:05.0  speed 2.00x  50%  1 dropped  2 repeated  1308 kbit/s  1.2 MB"},
                    WidthCase{60, "recorded 00:00:05.0  speed 2.00x  50%  1 dropped  2 repeated"},
                    WidthCase{59, "recorded 00:00:05.0  speed 2.00x  50%"}, WidthCase{24, "recorded 00:00:05.0  50%"},
                    WidthCase{12, "recorded 00:"}));

TEST(ProgressLineWidth, NoLineIsWiderThanTheTerminal) {
    ProgressState unknown_length = SomeProgress();
    unknown_length.total_seconds = 0;
    for (size_t width = 1; width <= 120; ++width) {
        EXPECT_LE(ProgressLine::Format(SomeProgress(), width).size(), width);
        EXPECT_LE(ProgressLine::Format(unknown_length, width).size(), width);
    }
    EXPECT_EQ(ProgressLine::Format(unknown_length, 200),
              "recorded 00:00:05.0  speed 2.00x  1 dropped  2 repeated  1308 kbit/s  1.2 MB");
}

struct FitCase {
    int width, height, screen_width, screen_height;
    int window_width, window_height;
};

class PreviewFit : public testing::TestWithParam<FitCase> {};

// Within 9/10 of the screen, the frame's aspect kept, never enlarged.
TEST_P(PreviewFit, ScalesDownToTheScreen) {
    const FitCase& fit = GetParam();
    int width = 0, height = 0;
    PreviewWindow::FitToScreen(fit.width, fit.height, fit.screen_width, fit.screen_height, &width, &height);
    EXPECT_EQ(width, fit.window_width);
    EXPECT_EQ(height, fit.window_height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PreviewFit,
                         testing::Values(FitCase{1920, 1080, 1280, 1024, 1152, 648},
                                         FitCase{640, 480, 1920, 1080, 640, 480},
                                         FitCase{1080, 1920, 1280, 1024, 518, 921},
                                         FitCase{1280, 720, 1280, 720, 1152, 648}));

TEST(ErrorSentences, SayWhatFailedTheCodeItsMeaningAndWhatToDo) {
    constexpr unsigned int kSetupAudiencesStep = 0x108b003;  // the library's step code of SetupAudiences
    const std::string sentence = EncodeFailureSentence(0, 0x379b003, kSetupAudiencesStep, "");
    EXPECT_NE(sentence.find("choosing the audience failed (SetupAudiences failed!)"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("0x379b003"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(LastErrorMeaning(0x379b003)), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("--list-audiences"), std::string::npos) << sentence;

    EXPECT_TRUE(IsAudienceStepFailure(kSetupAudiencesStep));
    EXPECT_FALSE(IsAudienceStepFailure(0));

    const std::string late = EncodeFailureSentence(-2147467259, 0x531b003, 0, "");
    EXPECT_NE(late.find("0x80004005"), std::string::npos) << late;
    EXPECT_NE(late.find("the encoding job could not be started"), std::string::npos) << late;
}

// The SDK's own words for a failure go into the sentence, after the code,
// and before the advice; without words there is no empty quote.
TEST(ErrorSentences, CarryTheSdksOwnWords) {
    constexpr unsigned int kSetupDestinationStep = 0x106b003;  // the library's step code of SetupDestination
    const std::string reason = "cannot write /x/out.rm: Is a directory";
    const std::string said = "; the SDK says \"" + reason + "\"; ";
    for (const std::string& sentence :
         {EncodeFailureSentence(0, 0x531b003, kSetupDestinationStep, reason),
          EncodeFailureSentence(-2147467259, 0x531b003, 0, reason), EncodeFailureSentence(0, 0x531b003, 0, reason),
          WritingFailureSentence(0x5beb003, "No space left on device")}) {
        EXPECT_NE(sentence.find("the SDK says \""), std::string::npos) << sentence;
        EXPECT_LT(sentence.find("last error"), sentence.find("the SDK says")) << sentence;
    }
    const std::string step = EncodeFailureSentence(0, 0x531b003, kSetupDestinationStep, reason);
    EXPECT_NE(step.find("(SetupDestination failed!), last error 0x531b003 (" + LastErrorMeaning(0x531b003) + ")" +
                        said + "choose another --output path"),
              std::string::npos)
        << step;
    EXPECT_EQ(EncodeFailureSentence(0, 0x531b003, kSetupDestinationStep, "").find("the SDK says"), std::string::npos);
    EXPECT_EQ(WritingFailureSentence(0x5beb003, "").find("the SDK says"), std::string::npos);
    constexpr unsigned int kSetupDllPathsStep = 0x101b003;  // the SDK could not be loaded
    const std::string loader = EncodeFailureSentence(0, 0, kSetupDllPathsStep, "encsession.so is truncated");
    EXPECT_NE(loader.find("; the system's loader says \"encsession.so is truncated\""), std::string::npos) << loader;
}

TEST(ErrorSentences, UnknownCodesAreSaidToBeUnknown) {
    EXPECT_EQ(LastErrorMeaning(0x7777b003), "unknown failure site");
    EXPECT_NE(WritingFailureSentence(0x5beb003, "").find("0x5beb003"), std::string::npos);
}

// The first interrupt is noted; the second one gets the system's default
// action, which ends the process at once.
TEST(InterruptSignals, FirstInterruptIsNotedAndTheSecondIsTheSystems) {
    ASSERT_TRUE(InstallInterruptHandlers());
    EXPECT_FALSE(InterruptRequested());
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);

    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(InterruptRequested());
    EXPECT_EQ(InterruptSignal(), SIGINT);
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    // SIGTERM and SIGHUP still stop cleanly once; SIGPIPE is ignored.
    for (int other : {SIGTERM, SIGHUP}) {
        ASSERT_EQ(sigaction(other, nullptr, &current), 0);
        EXPECT_NE(current.sa_handler, SIG_DFL) << other;
    }
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

}  // namespace
