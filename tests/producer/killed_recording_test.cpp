/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Recordings that end badly, through CVantrope with our producer SDK in a
 * child process: a host killed at several moments keeps all but about its
 * last second, and the file states its true length (ffprobe's duration
 * matches the media it holds), plays to the end in GStreamer and seeks in
 * it; a full disk leaves streams that end together with a header true to
 * them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "file_readers.h"
#include "vantrope_host.h"

namespace {

constexpr double kFps = 25.0;
// A duration in the header and one summed from ffprobe's rounded packet
// times and durations differ by up to this many milliseconds.
constexpr double kMsRounding = 2.0;
constexpr auto kGstreamerLimit = std::chrono::seconds(60);

class BadEnds : public ::testing::Test {
protected:
    std::string File(const std::string& name) {
        path_ = vantrope_host::TempFile(name);
        std::remove(path_.c_str());
        return path_;
    }
    void TearDown() override {
        if (!path_.empty() && std::getenv("VANTROPEU_KEEP_FILES") == nullptr) {
            std::remove(path_.c_str());
        }
    }
    std::string path_;
};

class KilledRecording : public BadEnds, public ::testing::WithParamInterface<double> {};

// A live host that reports each pushed frame on `progress` until killed.
[[noreturn]] void RecordUntilKilled(const std::string& path, int progress) {
    vantrope_host::Feed feed;
    feed.path = path;
    feed.width = 160;
    feed.height = 120;
    feed.fps = kFps;
    feed.live = true;
    feed.seconds = 60.0;
    feed.after_frame = [progress](int) {
        const char tick = 1;
        if (write(progress, &tick, 1) != 1) {
            std::_Exit(5);
        }
    };
    vantrope_host::Record(feed);
    std::_Exit(0);
}

TEST_P(KilledRecording, KeepsAllButItsLastSecondAndStatesItsLength) {
    const double kill_after_s = GetParam();
    const std::string path = File("killed_" + std::to_string(static_cast<int>(kill_after_s * 10)) + ".rm");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        RecordUntilKilled(path, fds[1]);
    }
    close(fds[1]);
    const int frames_before_kill = static_cast<int>(kill_after_s * kFps);
    int frames = 0;
    char tick = 0;
    while (frames < frames_before_kill && read(fds[0], &tick, 1) == 1) {
        ++frames;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_EQ(frames, frames_before_kill);

    const std::vector<file_readers::Packet> packets = file_readers::PacketList(path);
    ASSERT_FALSE(packets.empty());
    const file_readers::StreamEnds ends = file_readers::Ends(packets);
    const double held_s = std::max(ends.video_s, ends.audio_s);
    const double pushed_s = frames / kFps;
    EXPECT_GE(held_s, pushed_s - 1.0) << "pushed " << pushed_s << " s";
    const file_readers::ProbedFormat format = file_readers::Format(path);
    ASSERT_TRUE(format.opened);
    EXPECT_NEAR(format.duration_s, held_s, 0.5);
    EXPECT_TRUE(file_readers::GstreamerPlaysToEnd(path, 2, kGstreamerLimit));
    // The index of its last flush lets GStreamer seek in it.
    const std::vector<double> targets = {0.5 * held_s, 0.9 * held_s};
    const std::vector<double> landings = file_readers::GstreamerSeekLandings(path, true, targets);
    ASSERT_EQ(landings.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_GE(landings[i], 0.0) << "seek to " << targets[i];
        EXPECT_LE(landings[i], targets[i] + 0.001) << "seek to " << targets[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRecording, ::testing::Values(1.2, 2.3, 3.6),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "After" + std::to_string(static_cast<int>(info.param * 10)) + "Tenths";
                         });

// A file-size limit stands in for a full disk: writes beyond it fail.
TEST_F(BadEnds, AFullDiskLeavesStreamsEndingTogetherAndATrueHeader) {
    const std::string path = File("full_disk.rm");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {150 * 1024, 150 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        vantrope_host::Feed feed;
        feed.path = path;
        feed.width = 320;
        feed.height = 240;
        feed.seconds = 8.0;
        const vantrope_host::Outcome outcome = vantrope_host::Record(feed);
        std::_Exit(outcome.done && outcome.last_error != 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the encode did not end with the writer's failure";

    const std::vector<file_readers::Packet> packets = file_readers::PacketList(path);
    ASSERT_FALSE(packets.empty());
    const file_readers::StreamEnds ends = file_readers::Ends(packets);
    EXPECT_NEAR(ends.audio_s, ends.video_s, 0.5);
    EXPECT_LT(ends.video_s, 8.0);
    const file_readers::StoredHeader header = file_readers::ReadStoredHeader(path);
    ASSERT_TRUE(header.parsed) << header.error;
    EXPECT_EQ(header.packets, packets.size());
    EXPECT_NEAR(header.duration_ms, std::max(ends.video_s, ends.audio_s) * 1000.0, kMsRounding);
    EXPECT_TRUE(file_readers::GstreamerPlaysToEnd(path, 2, kGstreamerLimit));
}

}  // namespace
