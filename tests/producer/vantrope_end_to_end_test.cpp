/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library end to end with our producer SDK: CVantrope loads
 * real/tools/encsession.so beside this test program, the host pushes a
 * test pattern and a 1 kHz tone, and the file is read back through
 * libavformat.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "media_probe.h"
#include "test_media.h"
#include "vantropeu.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr int kAudioBlockBytes = 4096;
constexpr double kToneAmplitude = 0.25;
constexpr auto kDeadline = std::chrono::seconds(120);

// The last-error codes the writers store where the SDK fails them.
constexpr unsigned int kVideoSampleGet = 0x5a0b003u;      // no sample for a video frame
constexpr unsigned int kVideoSampleRefused = 0x5beb003u;  // the video pin refused a frame
constexpr unsigned int kAudioSampleRefused = 0x682b003u;  // the audio pin refused a block

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// What a host sets before it encodes into `path`; Encode's result.
int StartEncode(CVantrope& encoder, const std::string& path, bool audio) {
    encoder.SetOutputPath(Utf16(path).c_str());
    encoder.SetVideoSize(kWidth, kHeight);
    encoder.SetVideoFps(static_cast<float>(kFps));
    return encoder.Encode(audio ? 1 : 0, nullptr);
}

std::string TempFile(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vantropeu_e2e_" + std::to_string(getpid()) + "_" + name;
}

// What a host does: push frames and tone blocks from two threads.
struct HostFeed {
    int frames = 10 * kFps;
    double audio_seconds = 10.0;
    bool audio = true;
    // Called after each accepted frame, with its number; false stops.
    bool (*after_frame)(CVantrope&, int) = nullptr;
};

void PushAudio(CVantrope& encoder, double seconds) {
    const int total_samples = static_cast<int>(seconds * 44100);
    for (int sent = 0; sent < total_samples;) {
        const int count = std::min(kAudioBlockBytes / 4, total_samples - sent);
        const std::vector<std::int16_t> pcm = test_media::Tone(count, 1000.0, kToneAmplitude, 2, 44100, sent);
        if (encoder.PushAudioData(reinterpret_cast<const unsigned char*>(pcm.data()), count * 4, 2, 44100) != 1) {
            return;
        }
        sent += count;
    }
}

void PushVideo(CVantrope& encoder, const HostFeed& feed) {
    for (int i = 0; i < feed.frames; ++i) {
        const std::vector<std::uint8_t> frame = test_media::PatternFrame(kWidth, kHeight, i);
        if (encoder.PushVideoRGBData(kWidth, kHeight, kWidth * 4, frame.data()) != 1) {
            return;
        }
        if (feed.after_frame != nullptr && !feed.after_frame(encoder, i)) {
            return;
        }
    }
}

bool WaitDone(CVantrope& encoder) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (encoder.DetectEncodeDone() != 1) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One encode into `path` as a host runs it.
void RunEncode(const std::string& path, const HostFeed& feed, bool flush = true) {
    CVantrope encoder;
    ASSERT_EQ(StartEncode(encoder, path, feed.audio), 1) << std::hex << encoder.GetLastError();
    std::thread audio;
    if (feed.audio) {
        audio = std::thread([&] { PushAudio(encoder, feed.audio_seconds); });
    }
    PushVideo(encoder, feed);
    if (audio.joinable()) {
        audio.join();
    }
    if (flush) {
        encoder.FlushVideo();
        encoder.FlushAudio();
    }
    ASSERT_TRUE(WaitDone(encoder));
}

class EndToEnd : public ::testing::Test {
protected:
    std::string File(const std::string& name) {
        files_.push_back(TempFile(name));
        std::remove(files_.back().c_str());
        return files_.back();
    }
    void TearDown() override {
        if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) {
            for (const std::string& file : files_) {
                std::remove(file.c_str());
            }
        }
    }
    std::vector<std::string> files_;
};

TEST_F(EndToEnd, TenSecondsOfPatternAndToneGiveTheFileThatWasPushed) {
    const std::string path = File("ten.rm");
    RunEncode(path, HostFeed{});

    const media_probe::FileFacts facts = media_probe::Probe(path);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.codec, "rv20");
    EXPECT_EQ(facts.video.width, kWidth);
    EXPECT_EQ(facts.video.height, kHeight);
    EXPECT_EQ(facts.audio.codec, "ac3");
    EXPECT_EQ(facts.audio.sample_rate, 44100);
    EXPECT_EQ(facts.audio.channels, 2);
    EXPECT_EQ(facts.video.packet_ms.size(), 250u);
    EXPECT_NEAR(facts.video.end_ms, 10000, 1000 / kFps);
    EXPECT_NEAR(facts.audio.end_ms, facts.video.end_ms, 50);
    // The library sets a key-frame interval of 10 s; the audience's rate
    // allows a key frame every 2 s (50 frames at 25 fps) at this size, so
    // that seeks land close, and the last frame closes the video as one.
    std::vector<int> expected_keys;
    for (int i = 0; i < 250; i += 2 * kFps) {
        expected_keys.push_back(i);
    }
    expected_keys.push_back(249);
    EXPECT_EQ(facts.video.key_frames, expected_keys);

    int width = 0;
    int height = 0;
    const auto pictures = media_probe::DecodePictures(path, &width, &height);
    ASSERT_EQ(pictures.size(), 250u);
    for (int index : {0, 100, 249}) {
        const std::vector<std::uint8_t> pushed = test_media::PatternPicture(kWidth, kHeight, index);
        EXPECT_GE(test_media::Psnr(pictures[index], width, pushed, kWidth, kWidth, kHeight), 30.0) << "frame " << index;
    }

    int rate = 0;
    std::vector<float> audio = media_probe::DecodeAudio(path, &rate);
    ASSERT_GT(audio.size(), 44100u * 9);
    // Away from the encoder's start-up and the padded end.
    const std::vector<float> middle(audio.begin() + 44100, audio.begin() + 44100 * 9);
    EXPECT_NEAR(test_media::ToneFrequency(middle, rate), 1000.0, 5.0);
    // The library's audio gain of 6 dB doubles the amplitude.
    EXPECT_NEAR(test_media::TonePeak(middle) / kToneAmplitude, 2.0, 0.2);
}

TEST_F(EndToEnd, VideoOnlyGivesOneVideoStream) {
    const std::string path = File("video_only.rm");
    HostFeed feed;
    feed.audio = false;
    feed.frames = 50;
    RunEncode(path, feed);
    const media_probe::FileFacts facts = media_probe::Probe(path);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_FALSE(facts.audio.present);
    EXPECT_EQ(facts.video.codec, "rv20");
    EXPECT_EQ(facts.video.packet_ms.size(), 50u);
}

// Stop after frame 60 of 250: the file holds what was accepted.
TEST_F(EndToEnd, StopInTheMiddleGivesAPlayableFileOfWhatWasAccepted) {
    const std::string path = File("stopped.rm");
    HostFeed feed;
    feed.after_frame = [](CVantrope& encoder, int index) {
        if (index == 60) {
            encoder.Stop();
            return false;
        }
        return true;
    };
    RunEncode(path, feed, false);
    const media_probe::FileFacts facts = media_probe::Probe(path);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_GT(facts.video.packet_ms.size(), 0u);
    EXPECT_LE(facts.video.packet_ms.size(), 61u);
    int width = 0;
    int height = 0;
    EXPECT_EQ(media_probe::DecodePictures(path, &width, &height).size(), facts.video.packet_ms.size());
}

// A frame larger than the SDK's samples can hold makes the video writer
// fail, and the job, released without end of stream when the encoder is
// destroyed, still finishes the file with the frames before.
TEST_F(EndToEnd, AWriterFailureStillGivesAPlayableFile) {
    const std::string path = File("writer_failure.rm");
    {
        CVantrope encoder;
        ASSERT_EQ(StartEncode(encoder, path, false), 1);
        for (int i = 0; i < 30; ++i) {
            const std::vector<std::uint8_t> frame = test_media::PatternFrame(kWidth, kHeight, i);
            ASSERT_EQ(encoder.PushVideoRGBData(kWidth, kHeight, kWidth * 4, frame.data()), 1);
        }
        // Rows enough for more than the 64 MB the allocator hands out.
        constexpr unsigned kHugeHeight = 64u * 1024u * 1024u / (kWidth * 4) + 1;
        const std::vector<std::uint8_t> huge(std::size_t{kHugeHeight} * kWidth * 4);
        encoder.PushVideoRGBData(kWidth, kHugeHeight, kWidth * 4, huge.data());
        ASSERT_TRUE(WaitDone(encoder));
        EXPECT_EQ(encoder.GetLastError(), kVideoSampleGet) << CVantrope::ErrorText(encoder.GetLastError());
    }
    const media_probe::FileFacts facts = media_probe::Probe(path);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), 30u);
}

// Runs body in a child process; returns its exit status, or -1 when it
// did not end within the deadline (it is then killed).
int RunInChild(void (*body)(const std::string&), const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        body(path);
        std::_Exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// A file-size limit stands in for a full disk: writes beyond it fail.
void EncodeIntoFullDisk(const std::string& path) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {200 * 1024, 200 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    CVantrope encoder;
    if (StartEncode(encoder, path, true) != 1) {
        std::_Exit(2);
    }
    std::thread audio([&] { PushAudio(encoder, 10.0); });
    PushVideo(encoder, HostFeed{});
    // After a writer failure an audio push waits for room that never comes
    // until the host stops the encode, as a host watching the encode does.
    if (encoder.GetLastError() != 0) {
        encoder.Stop();
    }
    audio.join();
    encoder.FlushVideo();
    encoder.FlushAudio();
    if (!WaitDone(encoder)) {
        std::_Exit(3);
    }
    // The pin's refusal shows as its writer's failure code: the pin whose
    // sample met the full disk may be either.
    const unsigned int code = encoder.GetLastError();
    std::_Exit(code == kVideoSampleRefused || code == kAudioSampleRefused ? 0 : 4);
}

TEST_F(EndToEnd, AFullDiskFailsTheEncodeWithoutACrash) {
    const std::string path = File("full_disk.rm");
    EXPECT_EQ(RunInChild(EncodeIntoFullDisk, path), 0);
    const media_probe::FileFacts facts = media_probe::Probe(path);
    EXPECT_TRUE(facts.opened) << facts.error;
}

// A host that keeps pushing in real time until it is killed.
void EncodeUntilKilled(const std::string& path) {
    CVantrope encoder;
    if (StartEncode(encoder, path, true) != 1) {
        std::_Exit(2);
    }
    const int progress = std::atoi(std::getenv("VANTROPEU_TEST_PROGRESS_FD"));
    std::thread audio([&] { PushAudio(encoder, 60.0); });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 60 * kFps; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 * i / kFps));
        const std::vector<std::uint8_t> frame = test_media::PatternFrame(kWidth, kHeight, i);
        encoder.PushVideoRGBData(kWidth, kHeight, kWidth * 4, frame.data());
        const char tick = 1;
        if (write(progress, &tick, 1) != 1) {
            std::_Exit(5);
        }
    }
    audio.join();
    std::_Exit(0);
}

TEST_F(EndToEnd, AKilledHostLeavesAPlayableFileUpToAboutItsLastSecond) {
    const std::string path = File("killed.rm");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    setenv("VANTROPEU_TEST_PROGRESS_FD", std::to_string(fds[1]).c_str(), 1);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        EncodeUntilKilled(path);
    }
    close(fds[1]);
    // Three seconds of frames pushed, then the host dies.
    constexpr int kFramesBeforeKill = 3 * kFps;
    int frames = 0;
    char tick = 0;
    while (frames < kFramesBeforeKill && read(fds[0], &tick, 1) == 1) {
        ++frames;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_EQ(frames, kFramesBeforeKill);

    const media_probe::FileFacts facts = media_probe::Probe(path);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_TRUE(facts.audio.present);
    int width = 0;
    int height = 0;
    const std::size_t decoded = media_probe::DecodePictures(path, &width, &height).size();
    // Everything but about the last second, and what sat in the queues.
    EXPECT_GE(decoded, static_cast<std::size_t>(kFramesBeforeKill - 2 * kFps));
    EXPECT_EQ(width, kWidth);
}

}  // namespace
