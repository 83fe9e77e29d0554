/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The recorder's devices, real rather than stood in for: the screen of a
// private Xvfb server with a known picture painted on it (read back from
// the file, pointer and region included), lavfi graphs as live inputs, and
// the monitor of a private PulseAudio server's null sink as the
// microphone, each alone and together with the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "media_decode.h"
#include "recording_fixture.h"
#include "test_servers.h"

namespace {

using std::chrono::seconds;

bool IsRed(const Picture::Rgb& p) { return p.r > 180 && p.g < 80 && p.b < 80; }
bool IsBlue(const Picture::Rgb& p) { return p.b > 180 && p.r < 80 && p.g < 80; }

// The brightest green in a square around (x, y): the pointer is drawn in
// black and white, the painted screen has no green at all.
int MostGreenAround(const Picture& picture, int x, int y, int half_side) {
    int most = 0;
    for (int row = std::max(0, y - half_side); row < std::min(picture.height, y + half_side); ++row) {
        for (int column = std::max(0, x - half_side); column < std::min(picture.width, x + half_side); ++column) {
            most = std::max(most, picture.At(column, row).g);
        }
    }
    return most;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DeviceRecording : public Recording {
protected:
    void StartScreen(int pointer_x, int pointer_y) {
        if (!ProgramInPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        screen_ = std::make_unique<XvfbServer>("320x240");
        ASSERT_FALSE(screen_->Display().empty()) << "Xvfb did not start";
        painter_ = std::make_unique<ScreenPainter>(screen_->Display(), pointer_x, pointer_y);
        ASSERT_TRUE(painter_->Painted()) << "the test cannot draw on " << screen_->Display();
    }
    double WallSecondsOf(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        const auto start = std::chrono::steady_clock::now();
        const auto recorder = Run(arguments, environment);
        EXPECT_EQ(recorder->ExitStatus(), 0) << recorder->Stderr();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::unique_ptr<XvfbServer> screen_;
    std::unique_ptr<ScreenPainter> painter_;
};

TEST_F(DeviceRecording, ScreenIsInTheFileWithThePointer) {
    ASSERT_NO_FATAL_FAILURE(StartScreen(240, 60));
    const MediaFacts facts = Record({"--display", screen_->Display(), "--duration", "1", "--fps", "10"});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 320, 240, 10));
    EXPECT_EQ(facts.Stream("audio"), nullptr);

    const Picture picture = ProbePicture(output_, 5);
    ASSERT_EQ(picture.width, 320);
    EXPECT_TRUE(IsRed(picture.At(80, 120)));
    EXPECT_TRUE(IsBlue(picture.At(240, 180)));
    EXPECT_GT(MostGreenAround(picture, 240, 60, 10), 150) << "no pointer drawn where it is";
    EXPECT_LT(MostGreenAround(picture, 240, 180, 10), 80);
}

// --region 100x80+110+100 takes x 110 to 210 of the screen: red up to the
// screen's middle at 160, blue after it.
TEST_F(DeviceRecording, RegionIsThatPartOfTheScreen) {
    ASSERT_NO_FATAL_FAILURE(StartScreen(20, 20));
    const MediaFacts facts =
        Record({"--display", screen_->Display(), "--region", "100x80+110+100", "--duration", "1", "--fps", "10"});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 100, 80, 10));
    const Picture picture = ProbePicture(output_, 5);
    ASSERT_EQ(picture.width, 100);
    EXPECT_TRUE(IsRed(picture.At(20, 40)));
    EXPECT_TRUE(IsBlue(picture.At(80, 40)));
}

// A lavfi graph is a device: recorded as it comes, at the pace of real
// time, picture and tone in step.
TEST_F(DeviceRecording, LavfiGraphIsALiveInput) {
    const std::string stats = folder_ + "/stats.json";
    const double wall =
        WallSecondsOf({"--format", "lavfi", "--input", "testsrc2=size=160x120:rate=10[out0];sine=frequency=1000[out1]",
                       "--duration", "1.5", "--stats", stats});
    EXPECT_GE(wall, 1.4) << "a live input is not read faster than real time";
    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 160, 120, 15));
    ASSERT_NO_FATAL_FAILURE(ExpectStereoAudioEndingWithVideo(facts));
    EXPECT_NEAR(ProbeSound(output_, 0.2).frequency, 1000, 30);
    EXPECT_NE(ReadText(stats).find("\"live\": true"), std::string::npos) << ReadText(stats);
}

// One video and one audio input of their own, recorded in step.
TEST_F(DeviceRecording, ScreenWithALavfiToneAsItsSound) {
    ASSERT_NO_FATAL_FAILURE(StartScreen(20, 20));
    const MediaFacts facts = Record({"--display", screen_->Display(), "--format", "lavfi", "--input",
                                     "sine=frequency=1000", "--duration", "1.5", "--fps", "10"});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 320, 240, 15));
    ASSERT_NO_FATAL_FAILURE(ExpectStereoAudioEndingWithVideo(facts));
    EXPECT_NEAR(ProbeSound(output_, 0.2).frequency, 1000, 30);
}

// The equivalent of `vantropeu-record --screen --microphone default` on a
// desktop: a tone played into the null sink comes back from its monitor.
TEST_F(DeviceRecording, ScreenAndMicrophoneInStep) {
    PulseServer pulse;
    if (!pulse.Problem().empty()) GTEST_SKIP() << pulse.Problem();
    ASSERT_NO_FATAL_FAILURE(StartScreen(20, 20));
    const auto tone = pulse.PlayTone(1000, 10);
    const MediaFacts facts = Record({"--screen", "--microphone", "default", "--duration", "2", "--fps", "10"},
                                    {"DISPLAY=" + screen_->Display(), pulse.Environment()});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 320, 240, 20));
    ASSERT_NO_FATAL_FAILURE(ExpectStereoAudioEndingWithVideo(facts));
    const SoundFacts sound = ProbeSound(output_, 0.5);
    EXPECT_GT(sound.peak, 0.05) << "the monitor gave silence";
    EXPECT_NEAR(sound.frequency, 1000, 50);
    tone->Signal(SIGTERM);
}

// A file read at its own pace takes as long as it lasts.
TEST_F(DeviceRecording, RealtimeReadsAFileAtItsOwnPace) {
    const std::string input = folder_ + "/input.nut";
    if (!MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1.5", "-c:v", "ffv1"}, input)) {
        GTEST_SKIP() << "the ffmpeg command line cannot make the input";
    }
    EXPECT_GE(WallSecondsOf({"--input", input, "--realtime"}), 1.4);
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(ProbeMedia(output_), 160, 120, 15));
}

// The preview of frames larger than the screen is scaled down, its aspect
// kept: 640x480 on a 320x240 screen opens at 9/10 of the screen, 288x216.
TEST_F(DeviceRecording, PreviewIsFittedToTheScreen) {
    if (!ProgramInPath("xwininfo")) GTEST_SKIP() << "xwininfo (x11-utils) is not installed";
    ASSERT_NO_FATAL_FAILURE(StartScreen(20, 20));
    ChildProcess recorder({kRecorder, "--output", output_, "--preview", "--size", "640x480", "--duration", "3"},
                          {"DISPLAY=" + screen_->Display()});
    const std::regex preview_window(R"re("Vantropeu preview".*\s(\d+)x(\d+)\+)re");
    std::smatch size;
    std::string windows;
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        ChildProcess list({"xwininfo", "-root", "-tree", "-display", screen_->Display()});
        ASSERT_TRUE(list.Wait(seconds(10)));
        windows = list.Stdout();
        if (std::regex_search(windows, size, preview_window)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(size.empty()) << windows;
    EXPECT_EQ(size[1], "288");
    EXPECT_EQ(size[2], "216");
    ASSERT_TRUE(recorder.Wait(seconds(60)));
    EXPECT_EQ(recorder.ExitStatus(), 0) << recorder.Stderr();
}

}  // namespace
