/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "recording_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using std::chrono::seconds;

// Cuts the path before its last slash, so "/a/b/rec" gives "/a/b". With no slash find_last_of
// gives npos and the whole path comes back, so kRecorder has to name a folder.
std::string RecorderFolder() { return kRecorder.substr(0, kRecorder.find_last_of('/')); }

bool SdkBesideRecorder() { return access((RecorderFolder() + "/real/tools/encsession.so").c_str(), R_OK) == 0; }

// Gives -1 when stat fails, which tells a missing file from an empty one, whose size is 0.
long long FileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// True for a folder as well as a file. stat follows symbolic links, so a link whose target is gone
// counts as absent.
bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// A final newline adds no entry: "a\nb\n" gives two lines, "a\n\nb" three with an empty one
// between, and "" none. OneSentenceOf relies on this for its count of one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Text after the last newline still counts as a line; start then becomes size + 1, which
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool MakeMediaFile(const std::vector<std::string>& ffmpeg_arguments, const std::string& path) {
    if (!ProgramInPath("ffmpeg")) return false;
    // -nostdin keeps ffmpeg off the test's own input and -y lets it overwrite without asking. The
    // path goes last because ffmpeg applies output options to the file that follows them.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), ffmpeg_arguments.begin(), ffmpeg_arguments.end());
    argv.push_back(path);
    return RunToEnd(argv, seconds(60)) == 0;
}

std::string OneSentenceOf(const std::vector<std::string>& argv, int exit_status,
                          const std::vector<std::string>& environment) {
    ChildProcess child(argv, environment);
    // These are EXPECT checks because the ASSERT macros need a function that returns void; all of
    // them run even after one has failed.
    EXPECT_TRUE(child.Wait(seconds(20)));
    EXPECT_EQ(child.ExitStatus(), exit_status) << argv.back();
    EXPECT_EQ(child.Stdout(), "") << argv.back();
    const std::vector<std::string> lines = Lines(child.Stderr());
    EXPECT_EQ(lines.size(), 1u) << child.Stderr();
    return lines.size() == 1 ? lines[0] : "";
}

void Recording::SetUp() {
    // The recorder needs our producer SDK installed beside it.
    if (!SdkBesideRecorder()) GTEST_SKIP() << "the producer SDK is not built beside " << kRecorder;
    folder_ = MakeScratchFolder("recording");
    ASSERT_FALSE(folder_.empty());
    output_ = folder_ + "/out.rm";
}

void Recording::TearDown() {
    // TearDown also runs after a skipped SetUp, when there is no folder to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::unique_ptr<ChildProcess> Recording::Run(const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {kRecorder, "--output", output_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The finished process is handed back without a check of its exit status, so a test can use
    // Run for a recorder that is meant to fail.
    auto recorder = std::make_unique<ChildProcess>(argv, environment);
    EXPECT_TRUE(recorder->Wait(seconds(60)));
    return recorder;
}

MediaFacts Recording::Record(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    const auto recorder = Run(arguments, environment);
    // A failed exit is reported with the recorder's stderr but does not stop here; the output is
    // still probed.
    EXPECT_EQ(recorder->ExitStatus(), 0) << recorder->Stderr();
    return ProbeMedia(output_);
}

void ExpectRealMedia(const MediaFacts& facts) {
    // ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.error, "");
    EXPECT_EQ(facts.format, "rm");
}

void ExpectVideo(const MediaFacts& facts, int width, int height, long long frames) {
    const StreamFacts* video = facts.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "rv20");
    EXPECT_EQ(video->width, width);
    EXPECT_EQ(video->height, height);
    EXPECT_EQ(video->decoded_frames, frames);
}

void ExpectStereoAudioEndingWithVideo(const MediaFacts& facts, double within_seconds) {
    const StreamFacts* audio = facts.Stream("audio");
    const StreamFacts* video = facts.Stream("video");
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(audio->codec, "ac3");
    EXPECT_EQ(audio->sample_rate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_GT(audio->packets, 0);
    // With the default of 0.05, audio ending at 10.04 s passes against video ending at 10.00 s,
    // and audio ending at 10.10 s does not.
    EXPECT_NEAR(audio->end_seconds, video->end_seconds, within_seconds);
}
