/* SPDX-License-Identifier: LGPL-2.1-or-later */
// No surprises, as one table: what the recorder refuses, replaces, keeps
// and warns about, each with its sentence. The input is a 1 s file with a
// tone; the output may exist before, with text that must survive unless
// the case replaces it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "recording_fixture.h"
#include "test_servers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Each case runs the recorder as a child process in the fixture's scratch folder and judges it by
// its exit status, a part of its stderr, what lies at the output path and whether the input kept
// its bytes. The test body makes the input first, seeds the output if asked, and only then expands
// the placeholders, because links and servers are created during expansion. While the child runs,
// the body may answer its question or end the X server under it. The placeholders hand the started
// server on to the body through screen_.
constexpr const char* kOldOutput = "an older file that must not be lost\n";

// What the output path holds afterwards.
enum class Outcome {
    kAbsent,     // nothing was written
    kOld,        // the older file, untouched
    kRecorded,   // a RealMedia recording
    // Needs no check of its own in the switch: the comparison of the input's bytes at the end of
    // the test covers it.
    kInputKept,  // the output is the input, which is untouched
};

// One row of the table. The row is plain data: placeholders stay unexpanded until the test body
// runs, since the scratch folder does not exist when the table is built.
struct SurpriseCase {
    const char* name;
    // "{in}": the input file (also within an argument: "file:{in}"), "{out}": the output, "{link}" and "{hard}": a
    // symbolic and a hard link to the input, "{cut}": a file cut short,
    // "{display}": an Xvfb server.
    std::vector<std::string> arguments;
    // When true, the output path holds kOldOutput before the recorder starts, so a file that
    // survives can be told from one that was rewritten.
    bool output_exists;
    // Sent exactly as written, so it carries its own newline; a newline alone is the user pressing
    // Enter at the question.
    const char* answer;  // typed on a terminal; null: no terminal
    // In this table 2 goes with a command line that is refused, 1 with an existing output that is
    // kept, and 0 with a finished recording, even one cut off by a lost X server.
    int exit_status;
    const char* says;  // a part of what the recorder says on stderr
    Outcome outcome;
    // Last and defaulted, so that the other rows can leave it out. A row that sets it must also
    // use "{display}", or there is no server to end.
    bool lose_screen = false;  // the X server ends during the recording
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of a dump of the
// struct's bytes.
void PrintTo(const SurpriseCase& surprise, std::ostream* out) { *out << surprise.name; }

// Reads in binary so that media bytes compare exactly. A file that cannot be opened gives an empty
// text, so a lost output shows up as a failed comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Recording already brings the GoogleTest fixture, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second testing::Test base. The X server
// belongs to the fixture object and lives as long as the single case that asked for it.
class NoSurprises : public Recording, public testing::WithParamInterface<SurpriseCase> {
protected:
    // The paths of the placeholders, made only where a case uses them.
    std::string Expand(const std::string& argument) {
        const std::string input = folder_ + "/input.nut";
        // This placeholder is replaced wherever it stands and as often as it occurs:
        // "concat:{in}|{in}" gets the path twice. The others must be the whole argument, and
        // anything else is passed on unchanged.
        if (argument.find("{in}") != std::string::npos) {
            std::string expanded = argument;
            for (size_t at; (at = expanded.find("{in}")) != std::string::npos;) expanded.replace(at, 4, input);
            return expanded;
        }
        if (argument == "{out}") return output_;
        // The link is created as a side effect, and create_symlink throws if the name is taken, so
        // a case can use this placeholder only once. The same holds for "{hard}".
        if (argument == "{link}") {
            std::filesystem::create_symlink(input, folder_ + "/link.rm");
            return folder_ + "/link.rm";
        }
        // A hard link needs an existing target, which is why the input is made before the
        // arguments are expanded. Resolving paths does not show that the two names are one file;
        // they share only the device and inode.
        if (argument == "{hard}") {
            std::filesystem::create_hard_link(input, folder_ + "/hard.rm");
            return folder_ + "/hard.rm";
        }
        if (argument == "{cut}") return CutShort();
        // The server is kept in screen_ because the test body needs it afterwards: to skip if it
        // did not start, to set DISPLAY and to end it in the middle of a recording.
        if (argument == "{display}") {
            screen_ = std::make_unique<XvfbServer>("320x240");
            return screen_->Display();
        }
        return argument;
    }

    // A 4 s Matroska file cut to its first half: its header still states 4 s.
    std::string CutShort() {
        const std::string whole = folder_ + "/whole.mkv";
        const std::string cut = folder_ + "/cut.mkv";
        if (!MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=4", "-c:v", "mjpeg"}, whole)) {
            return cut;
        }
        const std::string bytes = ReadAll(whole);
        // The stream is a temporary, closed at the end of this statement, so the half file is
        // complete on disk before its path is returned.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        return cut;
    }

    std::unique_ptr<XvfbServer> screen_;
};

TEST_P(NoSurprises, SaysWhatItDoes) {
    const SurpriseCase& surprise = GetParam();
    const std::string input = folder_ + "/input.nut";
    if (!MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1", "-c:v", "ffv1", "-c:a", "pcm_s16le"},
                       input)) {
        GTEST_SKIP() << "the ffmpeg command line cannot make the input";
    }
    // Taken before the recorder starts, as the reference for the last check of the test.
    const std::string input_before = ReadAll(input);
    if (surprise.output_exists) std::ofstream(output_) << kOldOutput;
    std::vector<std::string> argv = {kRecorder};
    // Expansion creates links, the cut file and the X server, so it has to come after the input
    // exists and before the child is started.
    for (const std::string& argument : surprise.arguments) argv.push_back(Expand(argument));
    // A server that failed to start is noticed only here, since Expand returns just a string.
    // Cases without "{display}" leave screen_ null and go on.
    if (screen_ && screen_->Display().empty()) GTEST_SKIP() << "Xvfb did not start";

    ChildInput terminal;
    // Only a case with an answer gets a terminal; the case that expects "there is no terminal to
    // ask on" depends on the others not having one.
    terminal.terminal = surprise.answer != nullptr;
    // The preview opens on $DISPLAY.
    const std::vector<std::string> environment = {"DISPLAY=" + (screen_ ? screen_->Display() : std::string())};
    ChildProcess recorder(argv, environment, -1, {}, terminal);
    if (surprise.answer != nullptr) {
        // The question comes before anything is opened.
        const auto asked_by = std::chrono::steady_clock::now() + seconds(20);
        // The answer is typed only once the question is on stderr. If it does not come within 20 s
        // the loop gives up, and the checks on stderr and exit status below report it.
        while (recorder.Stderr().find("Replace it? [y/N]") == std::string::npos &&
               std::chrono::steady_clock::now() < asked_by) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        recorder.Type(surprise.answer);
    }
    if (surprise.lose_screen) {
        const auto recording_by = std::chrono::steady_clock::now() + seconds(20);
        // The server must go away during the recording, not while the screen is still being
        // opened. An output of 4096 bytes shows that data is being written, and the 30 s duration
        // of these cases leaves time to end the server before the recorder stops by itself.
        while (FileSize(output_) < 4096 && std::chrono::steady_clock::now() < recording_by) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        screen_->End();
    }
    // The limit is twice the longest duration in the table, 30 s. Without an end of the child
    // there is no exit status to check, so the test stops here.
    ASSERT_TRUE(recorder.Wait(seconds(60)));
    const std::string said = recorder.Stderr();
    EXPECT_EQ(recorder.ExitStatus(), surprise.exit_status) << said;
    EXPECT_NE(said.find(surprise.says), std::string::npos) << said;

    switch (surprise.outcome) {
        case Outcome::kAbsent:
            EXPECT_FALSE(Exists(output_));
            break;
        case Outcome::kOld:
            EXPECT_EQ(ReadAll(output_), kOldOutput);
            break;
        case Outcome::kRecorded: {
            const MediaFacts facts = ProbeMedia(output_);
            // A fatal failure inside the helper returns only from the helper; the macro makes it
            // end this test too.
            ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
            // Fatal, because the next line dereferences the stream.
            ASSERT_NE(facts.Stream("video"), nullptr);
            EXPECT_GT(facts.Stream("video")->decoded_frames, 0);
            break;
        }
        case Outcome::kInputKept:
            break;
    }
    // Holds for each outcome, not just for kInputKept: whatever is refused or recorded, the input
    // stays byte for byte the same.
    EXPECT_EQ(ReadAll(input), input_before) << "the input was changed";
}

// The name of a row becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores. The link and protocol rows pass -y to show that consent to replace does
// not extend to the input. Some sentences carry numbers from the row: the input runs at 10 fps, so
// a frame lasts 0.1 s and a duration of 0.01 is refused; the cut file still states its 4.00 s; a
// width of 162 becomes 160, and 60 fps becomes 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoSurprises,
    testing::Values(
        SurpriseCase{"OutputIsTheInput",
                     {"-i", "{in}", "-o", "{in}"},
                     false,
                     nullptr,
                     2,
                     "is the input file",
                     Outcome::kInputKept},
        SurpriseCase{"OutputIsALinkToTheInput",
                     {"-i", "{in}", "-o", "{link}", "-y"},
                     false,
                     nullptr,
                     2,
                     "is the input file",
                     Outcome::kInputKept},
        SurpriseCase{"OutputIsAHardLinkToTheInput",
                     {"-i", "{in}", "-o", "{hard}", "-y"},
                     false,
                     nullptr,
                     2,
                     "is the input file",
                     Outcome::kInputKept},
        SurpriseCase{"OutputIsTheInputThroughTheFileProtocol",
                     {"-i", "file:{in}", "-o", "{in}", "-y"},
                     false,
                     nullptr,
                     2,
                     "is the input file",
                     Outcome::kInputKept},
        SurpriseCase{"OutputIsPartOfAConcatInput",
                     {"-i", "concat:{in}|{in}", "-o", "{in}", "-y"},
                     false,
                     nullptr,
                     2,
                     "is the input file",
                     Outcome::kInputKept},
        SurpriseCase{"ExistingOutputWithoutATerminal",
                     {"-i", "{in}", "-o", "{out}"},
                     true,
                     nullptr,
                     1,
                     "exists already and there is no terminal to ask on; give -y",
                     Outcome::kOld},
        SurpriseCase{"ExistingOutputReplacedWithY",
                     {"-i", "{in}", "-o", "{out}", "-y"},
                     true,
                     nullptr,
                     0,
                     "",
                     Outcome::kRecorded},
        SurpriseCase{"ExistingOutputKeptWithN",
                     {"-i", "{in}", "-o", "{out}", "-n"},
                     true,
                     nullptr,
                     1,
                     "exists already and -n keeps it",
                     Outcome::kOld},
        SurpriseCase{"ExistingOutputReplacedWhenTheUserSaysYes",
                     {"-i", "{in}", "-o", "{out}"},
                     true,
                     "y\n",
                     0,
                     "Replace it? [y/N]",
                     Outcome::kRecorded},
        SurpriseCase{"ExistingOutputKeptWhenTheUserSaysNo",
                     {"-i", "{in}", "-o", "{out}"},
                     true,
                     "\n",
                     1,
                     "is kept as it is",
                     Outcome::kOld},
        SurpriseCase{"ScreenBesideAFileWithVideo",
                     {"--screen", "-i", "{in}", "-o", "{out}"},
                     false,
                     nullptr,
                     2,
                     "and --screen both give video: record one video source at a time",
                     Outcome::kAbsent},
        SurpriseCase{"TwoInputs",
                     {"-i", "{in}", "-i", "{in}", "-o", "{out}"},
                     false,
                     nullptr,
                     2,
                     "--input is given twice",
                     Outcome::kAbsent},
        SurpriseCase{"APositionalArgument",
                     {"{in}", "-o", "{out}"},
                     false,
                     nullptr,
                     2,
                     "is not an option: name the input with --input",
                     Outcome::kAbsent},
        SurpriseCase{"AnOptionWhereAValueIsDue",
                     {"--input", "-o", "{out}"},
                     false,
                     nullptr,
                     2,
                     "--input needs a value, and '-o' is an option",
                     Outcome::kAbsent},
        SurpriseCase{"StandardOutput",
                     {"-i", "{in}", "-o", "-"},
                     false,
                     nullptr,
                     2,
                     "--output cannot be standard output",
                     Outcome::kAbsent},
        SurpriseCase{"AnUnknownFormat",
                     {"-f", "no-such-format", "-i", "{in}", "-o", "{out}"},
                     false,
                     nullptr,
                     2,
                     "is not an input format or device that FFmpeg knows",
                     Outcome::kAbsent},
        SurpriseCase{"ADurationBelowOneFrame",
                     {"-i", "{in}", "-t", "0.01", "-o", "{out}"},
                     false,
                     nullptr,
                     2,
                     "--duration 0.01 is shorter than one frame at 10 fps",
                     Outcome::kAbsent},
        SurpriseCase{"AFileCutShort",
                     {"-i", "{cut}", "-o", "{out}"},
                     false,
                     nullptr,
                     0,
                     "before the 4.00 s it states: the file may be cut short",
                     Outcome::kRecorded},
        SurpriseCase{
            "AWidthTheEncoderRounds",
            {"-i", "{in}", "-s", "162x120", "-o", "{out}"},
            false,
            nullptr,
            0,
            "frame size is 160x120, not the 162x120 asked: the producer SDK codes a picture of 162x120 at 160x120",
            Outcome::kRecorded},
        SurpriseCase{"ARateAboveTheAudiencesCap",
                     {"-i", "{in}", "--fps", "60", "-o", "{out}"},
                     false,
                     nullptr,
                     0,
                     "frame rate is 30 fps, not the 60 asked: the audience 'broadband-1500k' takes at most 30",
                     Outcome::kRecorded},
        SurpriseCase{"TheXServerGoesAway",
                     {"--display", "{display}", "-t", "30", "--fps", "10", "-o", "{out}"},
                     false,
                     nullptr,
                     0,
                     "went away after",
                     Outcome::kRecorded,
                     true},
        SurpriseCase{"TheXServerGoesAwayUnderThePreview",
                     {"--display", "{display}", "--preview", "-t", "30", "--fps", "10", "-o", "{out}"},
                     false,
                     nullptr,
                     0,
                     "went away after",
                     Outcome::kRecorded,
                     true}),
    [](const testing::TestParamInfo<SurpriseCase>& info) { return std::string(info.param.name); });

}  // namespace
