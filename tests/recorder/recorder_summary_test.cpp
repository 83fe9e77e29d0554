/* SPDX-License-Identifier: LGPL-2.1-or-later */
// What the recorder says about a recording: the closing summary read from
// the file, the same as JSON, the progress line on a terminal (fitted to
// its width and redrawn in place), --quiet and --verbose, and a second
// recording on an output that another one is writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "recording_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after "key": in the JSON text, from the first occurrence at
// or after the text "after"; NaN when missing.
double JsonNumber(const std::string& json, const std::string& key, const std::string& after = "") {
    const size_t from = json.find(after);
    if (from == std::string::npos) return NAN;
    std::smatch match;
    const std::string rest = json.substr(from);
    if (!std::regex_search(rest, match, std::regex("\"" + key + "\": ([-0-9.e+]+)"))) return NAN;
    return std::stod(match[1]);
}

TEST_F(Recording, SummaryStatesWhatTheFileHolds) {
    const std::string stats = folder_ + "/stats.json";
    const auto recorder = Run({"--duration", "1.5", "--size", "320x240", "--fps", "20", "--stats", stats});
    ASSERT_EQ(recorder->ExitStatus(), 0) << recorder->Stderr();
    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));

    // One line of summary; a machine too busy to draw a picture in time
    // gets one line more that says how many frames repeated the last one.
    const std::vector<std::string> lines = Lines(recorder->Stdout());
    ASSERT_GE(lines.size(), 1u) << recorder->Stdout();
    ASSERT_LE(lines.size(), 2u) << recorder->Stdout();
    if (lines.size() == 2) {
        EXPECT_TRUE(
            std::regex_match(lines[1], std::regex(R"(vantropeu-record: 30 frames pushed: \d+ showed the )"
                                                  R"(previous picture again \(no new picture came in time\)\.)")))
            << lines[1];
    }
    const std::regex summary("vantropeu-record: wrote " + output_ +
                             R"( \(\d+ kB, \d+ kbit/s\): video 1\.50 s, 320x240 at 20 fps; audio 1\.5\d s, )"
                             R"(44100 Hz stereo; from the test pattern\.)");
    EXPECT_TRUE(std::regex_match(lines[0], summary)) << lines[0];
    EXPECT_EQ(recorder->Stderr(), "") << "nothing differs from what was asked";

    const std::string json = ReadText(stats);
    EXPECT_EQ(JsonNumber(json, "bytes"), FileSize(output_)) << json;
    EXPECT_NEAR(JsonNumber(json, "seconds", "\"video\": {\"codec\""), facts.Stream("video")->end_seconds, 1e-3);
    EXPECT_NEAR(JsonNumber(json, "seconds", "\"audio\": {\"codec\""), facts.Stream("audio")->end_seconds, 1e-3);
    EXPECT_EQ(JsonNumber(json, "packets", "\"video\": {\"codec\""), facts.Stream("video")->packets);
    EXPECT_EQ(JsonNumber(json, "width"), 320);
    EXPECT_EQ(JsonNumber(json, "fps"), 20);
    EXPECT_EQ(JsonNumber(json, "pushed", "\"video\": {\"pushed\""), 30);
    EXPECT_EQ(JsonNumber(json, "exit_status"), 0);

    // The library's account: every frame and sound byte pushed was taken,
    // none refused or dropped, and the time lines end where the file does.
    const std::string library = "\"library\": {";
    EXPECT_EQ(JsonNumber(json, "pushed", library), 30) << json;
    EXPECT_EQ(JsonNumber(json, "sent", library), 30);
    EXPECT_EQ(JsonNumber(json, "refused", library), 0);
    EXPECT_EQ(JsonNumber(json, "dropped", library), 0);
    EXPECT_EQ(JsonNumber(json, "media_time_us", library), 1500000);
    EXPECT_EQ(JsonNumber(json, "declared_fps", library), 20);
    const double audio_bytes = JsonNumber(json, "pushed_samples") * 4;
    EXPECT_GT(audio_bytes, 0);
    EXPECT_EQ(JsonNumber(json, "pushed_bytes", library), audio_bytes);
    EXPECT_EQ(JsonNumber(json, "sent_bytes", library), audio_bytes);
    EXPECT_EQ(JsonNumber(json, "dropped_bytes", library), 0);
}

// A live input whose own clock runs at 0.8 of real time delivers 16
// pictures a second against the declared 20: the library measures the
// pushes, and the summary and the JSON report the picture falling about
// 720 s an hour behind the clock.
TEST_F(Recording, LiveInputSlowerThanDeclaredDrifts) {
    const std::string stats = folder_ + "/stats.json";
    const auto recorder = Run({"--format", "lavfi", "--input", "testsrc2=size=160x120:rate=20,realtime=speed=0.8",
                               "--fps", "20", "--duration", "1.5", "--stats", stats});
    ASSERT_EQ(recorder->ExitStatus(), 0) << recorder->Stderr();
    const std::string json = ReadText(stats);
    const std::string library = "\"library\": {";
    EXPECT_EQ(JsonNumber(json, "pushed", library), JsonNumber(json, "sent", library)) << json;
    const double measured_fps = JsonNumber(json, "measured_fps", library);
    EXPECT_NEAR(measured_fps, 16, 2) << json;
    EXPECT_NEAR(JsonNumber(json, "drift_ms_per_hour", library), (measured_fps / 20 - 1) * 3.6e6, 1000) << json;
    const std::regex drift(R"(vantropeu-record: the input delivered 1\d(\.\d+)? frames/s against the declared 20: )"
                           R"(the picture drifts \d+\.\d s an hour behind the clock\.)");
    bool said = false;
    for (const std::string& line : Lines(recorder->Stdout())) said = said || std::regex_match(line, drift);
    EXPECT_TRUE(said) << recorder->Stdout();
}

// Decoded pictures are pushed at the size the audience codes, so the
// library's queue holds no larger frames than the file states; the test
// pattern is drawn at the size asked and the SDK scales it. Either way the
// warning names the audience's cap and who scaled.
struct SizeCapCase {
    std::string name;
    std::vector<std::string> arguments;  // {in}: a 1920x1080 file
    int asked_width, asked_height;
    int file_width, file_height;
    int pushed_width, pushed_height;
    std::string warning;  // the frame-size warning, empty for none
};

void PrintTo(const SizeCapCase& size, std::ostream* out) { *out << size.name; }

class SizeCap : public Recording, public testing::WithParamInterface<SizeCapCase> {};

TEST_P(SizeCap, FramesArePushedAtTheCodedSizeOfADecodedInput) {
    const SizeCapCase& size = GetParam();
    const std::string input = folder_ + "/input.nut";
    if (std::find(size.arguments.begin(), size.arguments.end(), "{in}") != size.arguments.end()) {
        ASSERT_TRUE(
            MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=10:duration=0.3", "-c:v", "ffv1"}, input));
    }
    const std::string stats = folder_ + "/stats.json";
    std::vector<std::string> arguments = {"--no-audio", "--stats", stats};
    for (const std::string& argument : size.arguments) arguments.push_back(argument == "{in}" ? input : argument);
    const auto recorder = Run(arguments);
    ASSERT_EQ(recorder->ExitStatus(), 0) << recorder->Stderr();
    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NE(facts.Stream("video"), nullptr);
    EXPECT_EQ(facts.Stream("video")->width, size.file_width);
    EXPECT_EQ(facts.Stream("video")->height, size.file_height);

    const std::string json = ReadText(stats);
    EXPECT_EQ(JsonNumber(json, "width", "\"video\": {\"codec\""), size.file_width) << json;
    EXPECT_EQ(JsonNumber(json, "height", "\"video\": {\"codec\""), size.file_height);
    EXPECT_EQ(JsonNumber(json, "width", "\"asked\": {"), size.asked_width);
    EXPECT_EQ(JsonNumber(json, "height", "\"asked\": {"), size.asked_height);
    EXPECT_EQ(JsonNumber(json, "width", "\"pushed\": {"), size.pushed_width);
    EXPECT_EQ(JsonNumber(json, "height", "\"pushed\": {"), size.pushed_height);

    std::string warning;
    for (const std::string& line : Lines(recorder->Stderr())) {
        if (line.find("frame size") != std::string::npos) warning = line;
    }
    EXPECT_EQ(warning, size.warning.empty() ? "" : "vantropeu-record: warning: " + size.warning + ".")
        << recorder->Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, SizeCap,
    testing::Values(
        SizeCapCase{"file_under_the_default_audience",
                    {"--input", "{in}"},
                    1920,
                    1080,
                    1280,
                    720,
                    1280,
                    720,
                    "the file's frame size is 1280x720, not the 1920x1080 asked: the audience 'broadband-1500k' "
                    "takes pictures of at most 1280x960, so the recorder scaled it down"},
        SizeCapCase{"file_under_a_narrowband_audience",
                    {"--input", "{in}", "--audience", "narrowband-48k"},
                    1920,
                    1080,
                    160,
                    88,
                    160,
                    88,
                    "the file's frame size is 160x88, not the 1920x1080 asked: the audience 'narrowband-48k' takes "
                    "pictures of at most 160x120, so the recorder scaled it down"},
        SizeCapCase{"size_asked_of_a_file_above_the_cap",
                    {"--input", "{in}", "--size", "1600x900", "--audience", "narrowband-48k"},
                    1600,
                    900,
                    160,
                    88,
                    160,
                    88,
                    "the file's frame size is 160x88, not the 1600x900 asked: the audience 'narrowband-48k' takes "
                    "pictures of at most 160x120, so the recorder scaled it down"},
        SizeCapCase{"size_asked_of_a_file_within_the_cap",
                    {"--input", "{in}", "--size", "960x540"},
                    960,
                    540,
                    960,
                    540,
                    960,
                    540,
                    ""},
        SizeCapCase{"test_pattern_scaled_by_the_encoder",
                    {"--size", "1920x1080", "--fps", "10", "--duration", "0.3", "--audience", "narrowband-48k"},
                    1920,
                    1080,
                    160,
                    88,
                    1920,
                    1080,
                    "the file's frame size is 160x88, not the 1920x1080 asked: the audience 'narrowband-48k' takes "
                    "pictures of at most 160x120, so the encoder scaled it down"}),
    [](const testing::TestParamInfo<SizeCapCase>& info) { return info.param.name; });

TEST_F(Recording, QuietSaysOnlyErrors) {
    const auto done = Run({"--quiet", "--duration", "0.5", "--size", "160x120"});
    EXPECT_EQ(done->ExitStatus(), 0);
    EXPECT_EQ(done->Stdout(), "");
    EXPECT_EQ(done->Stderr(), "");
    EXPECT_NE(OneSentenceOf({kRecorder, "--quiet", "--output", folder_ + "/missing/out.rm"}, 1), "");
}

TEST_F(Recording, VerboseAddsTheLibrarysTraces) {
    const auto plain = Run({"--duration", "0.5", "--size", "160x120", "-y"});
    EXPECT_EQ(plain->Stderr().find("vantropeu: "), std::string::npos) << plain->Stderr();
    const auto verbose = Run({"--verbose", "--duration", "0.5", "--size", "160x120", "-y"});
    EXPECT_EQ(verbose->ExitStatus(), 0);
    EXPECT_NE(verbose->Stderr().find("vantropeu: "), std::string::npos) << verbose->Stderr();
}

// Redrawn in place: every state begins with a carriage return, and none is
// wider than the terminal (less its last column, which would wrap).
TEST_F(Recording, ProgressLineIsFittedToTheTerminal) {
    ChildInput terminal;
    terminal.terminal = true;
    terminal.columns = 40;
    ChildProcess recorder({kRecorder, "--output", output_, "--duration", "1.5", "--size", "160x120"}, {}, -1, {},
                          terminal);
    ASSERT_TRUE(recorder.Wait(seconds(60)));  // the terminal keeps what it was sent meanwhile
    const std::string said = recorder.Stderr();
    ASSERT_EQ(recorder.ExitStatus(), 0) << said;
    std::vector<std::string> states;
    std::stringstream redraws(said);
    // The terminal turns the closing newline into "\r\n".
    for (std::string state; std::getline(redraws, state, '\r');) {
        if (!state.empty() && state != "\n") states.push_back(state.substr(0, state.find("\033[K")));
    }
    ASSERT_GE(states.size(), 3u) << said;
    for (const std::string& state : states) {
        EXPECT_LE(state.size(), 39u) << state;
        EXPECT_EQ(state.rfind("recorded 00:00:0", 0), 0u) << state;
    }
}

// Our SDK takes an exclusive lock on the output while it writes it.
bool LockedByAnother(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked) flock(fd, LOCK_UN);
    close(fd);
    return locked;
}

TEST_F(Recording, SecondRecordingOnTheSameOutputIsRefused) {
    ChildProcess first({kRecorder, "--output", output_, "--duration", "30", "--size", "160x120"});
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (FileSize(output_) < 16 * 1024 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    if (!LockedByAnother(output_)) GTEST_SKIP() << "the producer SDK takes no lock on its output";

    // The lock is the SDK's rule: its own words for the failure are quoted.
    const std::string sentence = OneSentenceOf({kRecorder, "-y", "--output", output_, "--duration", "1"}, 1);
    EXPECT_NE(sentence.find("the SDK says \"" + output_ + " is being written by another"), std::string::npos)
        << sentence;

    first.Signal(SIGINT);
    ASSERT_TRUE(first.Wait(seconds(20)));
    EXPECT_EQ(first.ExitStatus(), 130) << first.Stderr();
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(ProbeMedia(output_)));
}

}  // namespace
