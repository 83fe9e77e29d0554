/* SPDX-License-Identifier: LGPL-2.1-or-later */
// vantropeu-record as a user runs it: --help and --version, usage errors
// (exit 2, one sentence on stderr, nothing written) and output folders that
// cannot be written (exit 1).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "recording_fixture.h"

namespace {

using std::chrono::seconds;

// The producer SDK's audience definitions, installed beside the recorder
// when the SDK is built.
bool AudienceDefinitionsInstalled() {
    // Swaps the recorder's file name for the path inside its folder: /a/b/vantropeu-record looks
    // for /a/b/real/common/audiences.txt.
    return Exists(kRecorder.substr(0, kRecorder.find_last_of('/')) + "/real/common/audiences.txt");
}

TEST(RecorderCommand, HelpAndVersionGoToStdout) {
    ChildProcess help({kRecorder, "--help"});
    // Fatal on purpose: the exit status means nothing until Wait has succeeded.
    ASSERT_TRUE(help.Wait(seconds(20)));
    EXPECT_EQ(help.ExitStatus(), 0);
    // rfind with position 0 can only match at the very start, so this is a prefix test; the rest
    // of the help text may change freely.
    EXPECT_EQ(help.Stdout().rfind("Usage: vantropeu-record", 0), 0u) << help.Stdout();
    EXPECT_EQ(help.Stderr(), "");

    ChildProcess version({kRecorder, "--version"});
    ASSERT_TRUE(version.Wait(seconds(20)));
    EXPECT_EQ(version.ExitStatus(), 0);
    // Compares the whole output, line end included, so a new version number has to be entered here
    // too.
    EXPECT_EQ(version.Stdout(), "vantropeu-record 1.0.0\n");
}

TEST(RecorderCommand, ListsTheAudiencesOfTheSdkWithTheDefaultMarked) {
    if (!AudienceDefinitionsInstalled()) GTEST_SKIP() << "the producer SDK is not built";
    ChildProcess list({kRecorder, "--list-audiences"});
    ASSERT_TRUE(list.Wait(seconds(20)));
    // Fatal, with the recorder's own message shown, since the lines checked below mean nothing
    // after a failure.
    ASSERT_EQ(list.ExitStatus(), 0) << list.Stderr();
    const std::vector<std::string> lines = Lines(list.Stdout());
    ASSERT_GE(lines.size(), 16u) << list.Stdout();  // a heading and at least 15 audiences
    size_t defaults = 0, default_line = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The comma makes both parts the body of the if: each marked line is counted and its index
        // kept. The index is that of the last marked line, which is the only one when defaults is
        // 1.
        if (lines[i].find("(default)") != std::string::npos) ++defaults, default_line = i;
    }
    EXPECT_EQ(defaults, 1u);
    EXPECT_EQ(default_line, 15u) << "the fifteenth audience, after the heading";
}

// Another SDK beside the recorder answers for itself: its own audiences,
// what it does not state shown as unknown, the library's default marked.
TEST(RecorderCommand, ListsTheAudiencesOfAnotherSdk) {
    namespace fs = std::filesystem;
    const std::string folder = MakeScratchFolder("other-sdk");
    ASSERT_FALSE(folder.empty());
    // Makes real and tools in one call; the module goes into the inner one.
    fs::create_directories(folder + "/real/tools");
    // The recorder is copied, not run from its own place, so that the folder beside it is the one
    // made here.
    fs::copy_file(kRecorder, folder + "/vantropeu-record");
    const std::string module = VANTROPEU_OTHER_SDK_PATH;
    // Keeps the module's own file name and changes only its folder.
    fs::copy_file(module, folder + "/real/tools/" + fs::path(module).filename().string());
    ChildProcess list({folder + "/vantropeu-record", "--list-audiences"});
    ASSERT_TRUE(list.Wait(seconds(20)));
    // Done before the checks, because an ASSERT that fails returns at once and would leave the
    // folder behind. The child has ended by now and its output is read through the ChildProcess.
    fs::remove_all(folder);
    ASSERT_EQ(list.ExitStatus(), 0) << list.Stderr();
    const std::vector<std::string> lines = Lines(list.Stdout());
    // An exact count, unlike the test above, because the audiences here come from the test SDK.
    // The lines below are indexed only after this has passed.
    ASSERT_EQ(lines.size(), 17u) << list.Stdout();  // a heading and the test SDK's 16 audiences
    EXPECT_EQ(lines[1].rfind("28k Dial-up ", 0), 0u) << lines[1];
    // A lone question mark between spaces is a column whose value the SDK does not state.
    EXPECT_NE(lines[1].find("  ?  "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("(default)"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[15].rfind("1M Broadband ", 0), 0u) << lines[15];
    EXPECT_NE(lines[15].find("(default)"), std::string::npos) << lines[15];
}

TEST(RecorderCommand, PreviewWithoutADisplayIsOneSentence) {
    // The entry DISPLAY= sets the variable to an empty value for the child, so the outcome does
    // not depend on the desktop the tests run on.
    const std::string sentence = OneSentenceOf(
        {kRecorder, "--preview", "--duration", "1", "--output", "/tmp/vt-preview-unused.rm"}, 1, {"DISPLAY="});
    EXPECT_NE(sentence.find("the preview window cannot be opened"), std::string::npos) << sentence;
}

// One wrong command line and a part of the sentence it must produce. arguments must not be empty,
// as the test looks at its first element.
struct UsageCase {
    std::vector<std::string> arguments;
    const char* sentence_part;
};

// GoogleTest finds this by argument lookup and uses it to show the case in its messages, such as
// "--size 0x0 ", in place of the raw bytes of the struct.
void PrintTo(const UsageCase& usage, std::ostream* out) {
    for (const std::string& argument : usage.arguments) *out << argument << ' ';
}

class RecorderCommandUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(RecorderCommandUsage, ExitsTwoWithOneSentenceAndWritesNothing) {
    // An unknown audience can only be told from a known one where the definitions exist; the other
    // cases run without them.
    if (GetParam().arguments[0] == "--audience" && !AudienceDefinitionsInstalled()) {
        GTEST_SKIP() << "the producer SDK is not built";
    }
    const std::string folder = MakeScratchFolder("usage");
    ASSERT_FALSE(folder.empty());
    const std::string output = folder + "/out.rm";
    // Each case gets a usable output path first, so that its own arguments are the only thing
    // wrong with the command line.
    std::vector<std::string> argv = {kRecorder, "--output", output};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    ChildProcess recorder(argv);
    ASSERT_TRUE(recorder.Wait(seconds(20)));
    EXPECT_EQ(recorder.ExitStatus(), 2);
    EXPECT_EQ(recorder.Stdout(), "");
    const std::vector<std::string> lines = Lines(recorder.Stderr());
    // Exactly the sentence and the hint. It is fatal because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u) << recorder.Stderr();
    EXPECT_EQ(lines[0].rfind("vantropeu-record: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(GetParam().sentence_part), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Try 'vantropeu-record --help' for more information.");
    // The error has to come before the output file is created.
    EXPECT_FALSE(Exists(output));
    // rmdir removes only an empty folder.
    rmdir(folder.c_str());
}

// The texts are matched as parts of the sentence, so "--fps wants" leaves the stated range open
// while the size case fixes its wording.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderCommandUsage,
    testing::Values(UsageCase{{"--size", "0x0"}, "--size 0x0 is outside what the encoder takes"},
                    UsageCase{{"--size", "big"}, "--size wants WIDTHxHEIGHT"},
                    UsageCase{{"--audience", "no-such-audience"}, "unknown audience 'no-such-audience'"},
                    UsageCase{{"--fps", "120"}, "--fps wants"}, UsageCase{{"--bogus"}, "unknown option '--bogus'"}));

// name does double duty: OutputFor turns it into a path, and it is what the test is shown under.
struct FolderCase {
    const char* name;
    const char* sentence_part;
};

void PrintTo(const FolderCase& folder, std::ostream* out) { *out << folder.name; }

class RecorderOutputFolder : public testing::TestWithParam<FolderCase> {
protected:
    // Prepares the obstacles for all the cases each time; OutputFor then picks the one that the
    // case needs.
    void SetUp() override {
        scratch_ = MakeScratchFolder("folder");
        ASSERT_FALSE(scratch_.empty());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the recorder starts.
        std::ofstream(scratch_ + "/plain-file") << "x";
        // Mode 0555 lets the folder be entered and listed but takes no new files.
        mkdir((scratch_ + "/read-only").c_str(), 0555);
    }
    // The contents go first, because rmdir refuses a folder that still holds something.
    void TearDown() override {
        unlink((scratch_ + "/plain-file").c_str());
        rmdir((scratch_ + "/read-only").c_str());
        rmdir(scratch_.c_str());
    }
    // The output path of each case.
    std::string OutputFor(const std::string& name) const {
        if (name == "missing") return scratch_ + "/missing/out.rm";
        // A path that goes through a plain file as if it were a folder.
        if (name == "file") return scratch_ + "/plain-file/out.rm";
        // The output path is itself an existing folder.
        if (name == "folder") return scratch_;
        // The superuser writes into any folder whatever its mode; /proc takes
        // no new files from anyone.
        return geteuid() == 0 ? "/proc/out.rm" : scratch_ + "/read-only/out.rm";
    }
    std::string scratch_;
};

TEST_P(RecorderOutputFolder, ExitsOneWithOneSentence) {
    const std::string sentence =
        OneSentenceOf({kRecorder, "--output", OutputFor(GetParam().name), "--duration", "1"}, 1);
    EXPECT_NE(sentence.find(GetParam().sentence_part), std::string::npos) << sentence;
    // The sentence has to name the option as well, so that the user knows which argument to
    // change.
    EXPECT_NE(sentence.find("--output"), std::string::npos) << sentence;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderOutputFolder,
                         testing::Values(FolderCase{"missing", "cannot be used (No such file or directory)"},
                                         FolderCase{"file", "is not a folder"}, FolderCase{"folder", "is a folder"},
                                         FolderCase{"read-only", "cannot be written"}),
                         CaseName<FolderCase>);

// Inputs that cannot be recorded fail before the encoder starts, with one
// sentence naming the file.
TEST(RecorderCommand, InputsThatCannotBeRecordedAreOneSentence) {
    const std::string folder = MakeScratchFolder("inputs");
    ASSERT_FALSE(folder.empty());
    // Has the extension of a media file but holds plain text, so it exists and opens, and fails
    // only when its content is looked at.
    const std::string text_file = folder + "/notes.mkv";
    std::ofstream(text_file) << "not a media file\n";
    const std::string audio_only = folder + "/tone.wav";
    // The && keeps ffmpeg from being started where it is not installed. A run that fails or passes
    // its deadline makes this false as well, since RunToEnd then does not return 0.
    const bool have_ffmpeg = ProgramInPath("ffmpeg") && RunToEnd({"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                                                  "-f", "lavfi", "-i", "sine=duration=0.2", audio_only},
                                                                 seconds(60)) == 0;
    struct Case {
        std::string path;
        const char* sentence_part;
    };
    std::vector<Case> cases = {{folder + "/missing.mkv", "No such file or directory; check the --input path"},
                               {text_file, "; check the --input path"}};
    // Without ffmpeg only this case is left out; the two others need no generated file and still
    // run.
    if (have_ffmpeg) cases.push_back({audio_only, "has no video stream; give a file with a video stream"});
    for (const Case& input : cases) {
        const std::string sentence =
            OneSentenceOf({kRecorder, "--input", input.path, "--output", folder + "/out.rm"}, 1);
        // The path is checked apart from the wording, so the sentence must name the very file that
        // was given.
        EXPECT_NE(sentence.find(input.path), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(input.sentence_part), std::string::npos) << sentence;
        // Checked after each case, as they share one output path: a file left by one input would
        // be noticed before the next runs.
        EXPECT_FALSE(Exists(folder + "/out.rm"));
    }
    unlink(text_file.c_str());
    // Where the sound file was not made this call just fails, and its result is not used.
    unlink(audio_only.c_str());
    rmdir(folder.c_str());
}

// Devices that are not there fail before the encoder starts, with one
// sentence naming the device and what to check.
TEST(RecorderCommand, DevicesThatAreNotThereAreOneSentence) {
    const std::string folder = MakeScratchFolder("devices");
    ASSERT_FALSE(folder.empty());
    struct Case {
        std::vector<std::string> arguments;
        const char* sentence_part;
    };
    // A device path inside the fresh scratch folder cannot exist, whatever hardware the machine
    // has.
    const std::vector<Case> cases = {
        {{"--camera", folder + "/no-camera"}, "cannot be opened (No such file or directory"},
        {{"--display", ":9999"}, "the screen of the X11 display ':9999' cannot be recorded"},
        {{"--screen"}, "DISPLAY is not set; give one with --display"},
    };
    for (const Case& device : cases) {
        std::vector<std::string> argv = {kRecorder, "--output", folder + "/out.rm"};
        argv.insert(argv.end(), device.arguments.begin(), device.arguments.end());
        // The empty DISPLAY is what the --screen case is about; the --display case brings its own
        // name and the camera case needs none.
        const std::string sentence = OneSentenceOf(argv, 1, {"DISPLAY="});
        EXPECT_NE(sentence.find(device.sentence_part), std::string::npos) << sentence;
        EXPECT_FALSE(Exists(folder + "/out.rm"));
    }
    rmdir(folder.c_str());
}

// A recorder installed without the real folder beside it: the encoder
// cannot start, and the sentence says which step failed, with the code, its
// meaning and what to do.
TEST(RecorderCommand, MissingSdkIsOneSentenceNamingTheStepAndTheCode) {
    const std::string folder = MakeScratchFolder("no-sdk");
    ASSERT_FALSE(folder.empty());
    const std::string copy = folder + "/vantropeu-record";
    {
        // The inner block closes both files before the copy is started: Linux refuses to execute a
        // file that is still open for writing.
        std::ifstream in(kRecorder, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    // Copying through streams carries over the bytes but not the mode, so the copy has to be made
    // executable.
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);

    // The scratch folder holds the copy and no real folder, which makes loading the SDK the step
    // that fails.
    const std::string sentence = OneSentenceOf({copy, "--duration", "1", "--output", folder + "/out.rm"}, 1);
    EXPECT_NE(sentence.find("the encoder could not start: loading the producer SDK failed (SetupDLLPaths failed!)"),
              std::string::npos)
        << sentence;
    EXPECT_NE(sentence.find("last error 0x"), std::string::npos) << sentence;
    // The file that is missing must be named, so that the user can see what to install.
    EXPECT_NE(sentence.find("real/tools/encsession.so"), std::string::npos) << sentence;

    // A second run of the same failure, this time only to see that --verbose lets the library's
    // own line through. OneSentenceOf is not used because there is more than one sentence to
    // expect.
    ChildProcess verbose({copy, "--verbose", "--duration", "1", "--output", folder + "/out.rm"});
    ASSERT_TRUE(verbose.Wait(seconds(20)));
    EXPECT_NE(verbose.Stderr().find("vantropeu: SetupDLLPaths failed!"), std::string::npos) << verbose.Stderr();
    unlink((folder + "/out.rm").c_str());
    unlink(copy.c_str());
    rmdir(folder.c_str());
}

// The recorder copied beside a copy of its real folder, whose audience
// definitions each case damages in its own way.
struct AudienceFileCase {
    // Selects the damage in SetUp. "missing" matches none of the comparisons there, so the file
    // just stays removed.
    const char* name;
    const char* cause;  // what the sentence says of the SDK's answer
};

void PrintTo(const AudienceFileCase& audience_file, std::ostream* out) { *out << audience_file.name; }

class DamagedAudienceFile : public testing::TestWithParam<AudienceFileCase> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, but TearDown still runs, with
        // folder_ empty.
        if (!AudienceDefinitionsInstalled()) GTEST_SKIP() << "the producer SDK is not built";
        folder_ = MakeScratchFolder("audiences");
        ASSERT_FALSE(folder_.empty());
        namespace fs = std::filesystem;
        fs::copy_file(kRecorder, folder_ + "/vantropeu-record");
        // A full copy for each case, so the damage never touches the installed SDK or another
        // case.
        fs::copy(kRecorder.substr(0, kRecorder.find_last_of('/')) + "/real", folder_ + "/real",
                 fs::copy_options::recursive);
        const std::string file = folder_ + "/real/common/audiences.txt";
        // Removed first in every case: the ones below then create what they need in its place, and
        // a folder could not be created while the file is there.
        fs::remove(file);
        const std::string name = GetParam().name;
        // Opening the stream is what creates the file; it stays at zero bytes.
        if (name == "empty") std::ofstream(file) << "";
        if (name == "comments-only") std::ofstream(file) << "# name total video audio fps\n\n";
        // Three fields, where the heading in the case above names five.
        if (name == "broken") std::ofstream(file) << "narrowband 48000 16000\n";
        // Something exists at the path, but it cannot be read as a file.
        if (name == "folder") fs::create_directory(file);
    }
    void TearDown() override {
        // folder_ is empty when SetUp skipped or could not make the folder, and then there is
        // nothing to remove.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

// The recorder reads no file of the SDK: it says what the library and the
// SDK answered. The SDK may write lines of its own besides (its log where
// it has none open); the recorder says one sentence.
TEST_P(DamagedAudienceFile, IsNamedAsTheCause) {
    // Both ways to need the definitions, recording and listing, must give the same cause.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--duration", "0.5", "--output", folder_ + "/out.rm"},
          std::vector<std::string>{"--list-audiences"}}) {
        std::vector<std::string> argv = {folder_ + "/vantropeu-record"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess child(argv);
        ASSERT_TRUE(child.Wait(seconds(20)));
        EXPECT_EQ(child.ExitStatus(), 1) << child.Stderr();
        EXPECT_EQ(child.Stdout(), "");
        std::vector<std::string> sentences;
        for (const std::string& line : Lines(child.Stderr())) {
            // Keeps the recorder's own lines by their prefix and drops what the SDK may have
            // written.
            if (line.rfind("vantropeu-record: ", 0) == 0) sentences.push_back(line);
        }
        // Fatal, since the sentence is taken from the vector right after.
        ASSERT_EQ(sentences.size(), 1u) << child.Stderr();
        const std::string& sentence = sentences[0];
        EXPECT_NE(sentence.find("the audience definitions cannot be read ("), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(GetParam().cause), std::string::npos) << sentence;
        // The user chose no audience here, so the sentence must not put the blame on a choice.
        EXPECT_EQ(sentence.find("chosen audience"), std::string::npos) << sentence;
    }
}

// The causes fall into two groups: a missing or malformed file is reported as not loaded, while an
// empty one, one with comments only, or a folder in its place counts as loaded without an
// audience.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedAudienceFile,
                         testing::Values(AudienceFileCase{"missing", "the SDK did not load its audience definitions"},
                                         AudienceFileCase{"empty", "the SDK states no audience"},
                                         AudienceFileCase{"comments-only", "the SDK states no audience"},
                                         AudienceFileCase{"broken", "the SDK did not load its audience definitions"},
                                         AudienceFileCase{"folder", "the SDK states no audience"}),
                         CaseName<AudienceFileCase>);

// FFmpeg's own lines about a damaged input stay off the terminal; --verbose
// shows them, marked as FFmpeg's.
TEST(RecorderCommand, FfmpegMessagesOnlyWithVerbose) {
    if (!AudienceDefinitionsInstalled()) GTEST_SKIP() << "the producer SDK is not built";
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "the ffmpeg command line is not installed";
    const std::string folder = MakeScratchFolder("messages");
    ASSERT_FALSE(folder.empty());
    const std::string input = folder + "/damaged.ts";
    // Two seconds of test picture and tone, 20 pictures at 10 a second. Compared with 0, this also
    // catches a run that passed its deadline, for which RunToEnd returns -1.
    ASSERT_EQ(RunToEnd({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi", "-i", "sine=duration=2", "-c:v",
                        "mpeg2video", "-c:a", "mp2", input},
                       seconds(60)),
              0);
    {
        // Opening for both reading and writing keeps the existing content; an output stream alone
        // would truncate the file.
        std::fstream damage(input, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites bytes 30000 to 33999, past the start of the file, so that the input can still
        // be recognised and opened.
        damage.seekp(30000);
        damage << std::string(4000, 'x');
    }
    // Set by either run, and looked at only after both.
    bool ffmpeg_spoke = false;
    for (const bool verbose : {false, true}) {
        std::vector<std::string> argv = {kRecorder, "-y", "--input", input, "--output", folder + "/out.rm"};
        if (verbose) argv.push_back("--verbose");
        ChildProcess recorder(argv);
        ASSERT_TRUE(recorder.Wait(seconds(60)));
        // Damage inside the input is no reason to fail: the recording has to finish in both runs.
        EXPECT_EQ(recorder.ExitStatus(), 0) << recorder.Stderr();
        for (const std::string& line : Lines(recorder.Stderr())) {
            if (!verbose) {
                // Without --verbose each line must be the recorder's own, so a line from FFmpeg
                // fails here.
                EXPECT_EQ(line.rfind("vantropeu-record: ", 0), 0u) << line;
            }
            if (line.rfind("ffmpeg: ", 0) == 0) ffmpeg_spoke = true;
        }
    }
    // Guards the test itself: if FFmpeg had no complaint about the input, the quiet run would pass
    // without having hidden anything.
    EXPECT_TRUE(ffmpeg_spoke) << "the damage made FFmpeg say nothing: the test shows nothing";
    std::filesystem::remove_all(folder);
}

}  // namespace
