/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Whole recordings by vantropeu-record, read back with libavformat: the
// test pattern, a file made by the ffmpeg command line, a file through a
// pipe, inputs whose streams end apart, and a stop by each signal in the
// middle. The devices have their own
// test file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include "recording_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST_F(Recording, TestPatternGivesVideoAndToneOfTheDuration) {
    const MediaFacts facts = Record({"--duration", "1.5", "--size", "320x240", "--fps", "20"});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 320, 240, 30));
    ASSERT_NO_FATAL_FAILURE(ExpectStereoAudioEndingWithVideo(facts));
    EXPECT_NEAR(facts.Stream("video")->end_seconds, 1.5, 0.06);
}

TEST_F(Recording, NoAudioGivesVideoOnly) {
    const MediaFacts facts = Record({"--duration", "1", "--size", "160x120", "--fps", "10", "--no-audio"});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 160, 120, 10));
    EXPECT_EQ(facts.Stream("audio"), nullptr);
}

// --video-codec chooses the SDK's codec: the file's video is rv40 where the
// audience's own is rv20; a name the SDK does not code with is one sentence
// with the SDK's words, and no file.
TEST_F(Recording, VideoCodecChoosesTheSdksCodec) {
    const MediaFacts facts =
        Record({"--duration", "1", "--size", "160x120", "--fps", "10", "--no-audio", "--video-codec", "rv40"});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NE(facts.Stream("video"), nullptr);
    EXPECT_EQ(facts.Stream("video")->codec, "rv40");
}

TEST_F(Recording, AVideoCodecTheSdkRefusesIsOneSentenceWithItsWords) {
    if (!SdkBesideRecorder()) GTEST_SKIP() << "the producer SDK is not built";
    const std::string sentence =
        OneSentenceOf({kRecorder, "-o", output_, "--duration", "1", "--no-audio", "--video-codec", "rv99"}, 1);
    EXPECT_NE(sentence.find("SetupAudiences failed!"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("the SDK says \"no video codec \"rv99\""), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("--video-codec"), std::string::npos) << sentence;
    EXPECT_FALSE(Exists(output_));
}

// A file's pictures are repeated or skipped to give the chosen rate; by
// default the file's own rate is kept. A container that stores times in
// whole milliseconds (Matroska) puts the last picture's end a little past
// the file's last frame: no frame is added for it.
struct FileRateCase {
    const char* fps;        // the --fps option, empty for none
    long long frames;       // in 1 s of the 12 fps file
    const char* container;  // the input file's extension
};

void PrintTo(const FileRateCase& rate, std::ostream* out) {
    *out << "fps '" << rate.fps << "' from " << rate.container;
}

class FileRecording : public Recording, public testing::WithParamInterface<FileRateCase> {};

TEST_P(FileRecording, IsConvertedToTheChosenSizeAndRate) {
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "the ffmpeg command line is not installed";
    const std::string input = folder_ + "/input." + GetParam().container;
    // 1 s of 176x144 at 12 fps with a 48 kHz mono tone: every conversion is needed.
    ASSERT_TRUE(MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=12:duration=1", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "ffv1", "-c:a", "pcm_s16le"},
                              input));
    std::vector<std::string> arguments = {"--input", input, "--size", "320x240"};
    if (*GetParam().fps != 0) arguments.insert(arguments.end(), {"--fps", GetParam().fps});
    const MediaFacts facts = Record(arguments);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 320, 240, GetParam().frames));
    ASSERT_NO_FATAL_FAILURE(ExpectStereoAudioEndingWithVideo(facts));
    EXPECT_NEAR(facts.Stream("video")->end_seconds, 1.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rates, FileRecording,
                         testing::Values(FileRateCase{"", 12, "nut"}, FileRateCase{"24", 24, "nut"},
                                         FileRateCase{"5", 5, "nut"}, FileRateCase{"", 12, "mkv"},
                                         FileRateCase{"24", 24, "mkv"}));

// Frame sizes whose rows libswscale cannot write in place (not a multiple
// of its alignment) are converted as well; the encoder codes each side in
// multiples of 4.
class OddSizeRecording : public Recording, public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(OddSizeRecording, IsScaledAndCoded) {
    const std::string input = folder_ + "/input.nut";
    if (!MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=0.5", "-c:v", "ffv1"}, input)) {
        GTEST_SKIP() << "the ffmpeg command line cannot make the input";
    }
    const MediaFacts facts = Record({"--input", input, "--size", GetParam().first});
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    const StreamFacts* video = facts.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(std::to_string(video->width) + "x" + std::to_string(video->height), GetParam().second);
    EXPECT_EQ(video->decoded_frames, 5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddSizeRecording,
                         testing::Values(std::make_pair("162x120", "160x120"), std::make_pair("853x480", "852x480"),
                                         std::make_pair("161x97", "160x96")));

// The library moves the process's current folder while it starts; a
// relative output path still means the folder the user is in.
TEST_F(Recording, RelativeOutputLandsInTheCurrentFolder) {
    ChildProcess recorder({kRecorder, "--output", "out.rm", "--duration", "0.4", "--size", "160x120", "--no-audio"}, {},
                          -1, folder_);
    ASSERT_TRUE(recorder.Wait(seconds(60)));
    EXPECT_EQ(recorder.ExitStatus(), 0) << recorder.Stderr();
    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 160, 120, 10));
}

// Starts a long recording and waits until the file holds media beyond its
// headers: the SDK writes what it encoded at least once a second.
constexpr long long kSomeMediaBytes = 16 * 1024;

std::unique_ptr<ChildProcess> StartLongRecording(const std::string& output) {
    auto recorder = std::make_unique<ChildProcess>(
        std::vector<std::string>{kRecorder, "--output", output, "--duration", "30", "--size", "160x120"});
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < deadline && FileSize(output) < kSomeMediaBytes) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    return recorder;
}

// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) each finish the file.
struct StopSignalCase {
    int signal_number;
    const char* name;
};

class StoppedRecording : public Recording, public testing::WithParamInterface<StopSignalCase> {};

TEST_P(StoppedRecording, FinishesAPlayableFile) {
    auto recorder = StartLongRecording(output_);
    ASSERT_GE(FileSize(output_), kSomeMediaBytes) << recorder->Stderr();
    recorder->Signal(GetParam().signal_number);
    ASSERT_TRUE(recorder->Wait(seconds(20)));
    EXPECT_FALSE(recorder->KilledBySignal());
    EXPECT_EQ(recorder->ExitStatus(), 128 + GetParam().signal_number) << recorder->Stderr();
    EXPECT_NE(recorder->Stderr().find("stopping, finishing the file"), std::string::npos);
    EXPECT_NE(recorder->Stdout().find("stopped by an interrupt"), std::string::npos);

    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    const StreamFacts* video = facts.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_GT(video->decoded_frames, 0);
    EXPECT_LT(video->end_seconds, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRecording,
                         testing::Values(StopSignalCase{SIGINT, "SIGINT"}, StopSignalCase{SIGTERM, "SIGTERM"},
                                         StopSignalCase{SIGHUP, "SIGHUP"}),
                         [](const testing::TestParamInfo<StopSignalCase>& info) { return info.param.name; });

// Reads what a FIFO's writer still has to give, until it is done: a
// recorder that never read would leave the writer waiting for good.
void DrainFifo(const std::string& fifo, const std::atomic<bool>& writer_done) {
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    char piece[4096];
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (!writer_done && std::chrono::steady_clock::now() < deadline) {
        if (read(fd, piece, sizeof piece) <= 0) std::this_thread::sleep_for(milliseconds(1));
    }
    close(fd);
}

// An input that can be read only once: one demuxer feeds both decoders, so
// both streams come out whole and of the same length.
class PipedRecording : public Recording, public testing::WithParamInterface<bool> {};

TEST_P(PipedRecording, GivesBothStreamsWhole) {
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "the ffmpeg command line is not installed";
    const bool standard_input = GetParam();
    std::signal(SIGPIPE, SIG_IGN);  // a writer whose reader went away gets an error, not the end
    const std::string input = folder_ + "/input.nut";
    ASSERT_TRUE(MakeMediaFile({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "ffv1", "-c:a", "pcm_s16le"},
                              input));
    const std::string fifo = folder_ + "/input.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer hands the file over in small pieces, as a pipe does.
    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        std::ifstream in(input, std::ios::binary);
        std::ofstream out(fifo, std::ios::binary);
        std::vector<char> piece(4096);
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            out.write(piece.data(), in.gcount());
            out.flush();
        }
        out.close();
        writer_done = true;
    });
    ChildInput child_input;
    if (standard_input) child_input.path = fifo;
    ChildProcess recorder({kRecorder, "--output", output_, "--input", standard_input ? "-" : fifo}, {}, -1, {},
                          child_input);
    const bool ended = recorder.Wait(seconds(60));
    DrainFifo(fifo, writer_done);
    writer.join();
    unlink(fifo.c_str());
    ASSERT_TRUE(ended);
    ASSERT_EQ(recorder.ExitStatus(), 0) << recorder.Stderr();
    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NO_FATAL_FAILURE(ExpectVideo(facts, 160, 120, 20));
    ASSERT_NO_FATAL_FAILURE(ExpectStereoAudioEndingWithVideo(facts));
    EXPECT_NEAR(facts.Stream("audio")->end_seconds, 2.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Pipes, PipedRecording, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "StandardInput" : "Fifo");
                         });

// One stream of an input ends long before the other, either way round, in
// a live lavfi graph (which gives no end for one stream) and in a file: the
// ended stream is flushed, the other goes on to --duration or its own end,
// and the recording finishes with one warning that says which ended when.
struct UnequalCase {
    const char* name;
    bool live;
    bool sound_first;
};

void PrintTo(const UnequalCase& unequal, std::ostream* out) { *out << unequal.name; }

class UnequalStreams : public Recording, public testing::WithParamInterface<UnequalCase> {};

TEST_P(UnequalStreams, EndApartWithOneWarning) {
    const UnequalCase& unequal = GetParam();
    const std::string picture =
        std::string("testsrc2=size=160x120:rate=10") + (unequal.sound_first ? "" : ":duration=0.5");
    const std::string sound = unequal.sound_first ? "sine=duration=0.5" : "sine";
    std::vector<std::string> arguments = {kRecorder, "--output", output_};
    if (unequal.live) {
        arguments.insert(arguments.end(),
                         {"--format", "lavfi", "--input", picture + "[out0];" + sound + "[out1]", "-t", "2"});
    } else {
        const std::string input = folder_ + "/input.nut";
        if (!MakeMediaFile(
                {"-f", "lavfi", "-i", picture + (unequal.sound_first ? ":duration=2" : ""), "-f", "lavfi", "-i",
                 sound + (unequal.sound_first ? "" : "=duration=2"), "-c:v", "ffv1", "-c:a", "pcm_s16le"},
                input)) {
            GTEST_SKIP() << "the ffmpeg command line cannot make the input";
        }
        arguments.insert(arguments.end(), {"--input", input});
    }
    ChildProcess recorder(arguments);
    ASSERT_TRUE(recorder.Wait(seconds(30))) << "the recording did not end";
    ASSERT_EQ(recorder.ExitStatus(), 0) << recorder.Stderr();
    const std::vector<std::string> said = Lines(recorder.Stderr());
    ASSERT_EQ(said.size(), 1u) << recorder.Stderr();
    const std::string ended = unequal.sound_first ? "sound" : "picture";
    const std::string went_on = unequal.sound_first ? "picture" : "sound";
    EXPECT_TRUE(std::regex_match(
        said[0], std::regex("vantropeu-record: warning: the " + ended + " of '.*' ended at 0\\.[56]\\d s, the " +
                            went_on + " went on to 2\\.0\\d s\\.")))
        << said[0];
    // The ended stream's last push came late, once its end was known: no
    // drift is read into it.
    EXPECT_EQ(recorder.Stdout().find("drifts"), std::string::npos) << recorder.Stdout();

    const MediaFacts facts = ProbeMedia(output_);
    ASSERT_NO_FATAL_FAILURE(ExpectRealMedia(facts));
    ASSERT_NE(facts.Stream("video"), nullptr);
    ASSERT_NE(facts.Stream("audio"), nullptr);
    EXPECT_NEAR(facts.Stream("video")->end_seconds, unequal.sound_first ? 2.0 : 0.5, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Inputs, UnequalStreams,
                         testing::Values(UnequalCase{"LiveSoundEndsFirst", true, true},
                                         UnequalCase{"LivePictureEndsFirst", true, false},
                                         UnequalCase{"FileSoundEndsFirst", false, true},
                                         UnequalCase{"FilePictureEndsFirst", false, false}),
                         [](const testing::TestParamInfo<UnequalCase>& info) { return std::string(info.param.name); });

}  // namespace
