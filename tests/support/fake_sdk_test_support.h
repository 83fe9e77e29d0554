/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Helpers for tests that run the encoder against the recording test SDK.
 */
#ifndef VANTROPEU_TESTS_FAKESDK_FAKE_SDK_TEST_SUPPORT_H
#define VANTROPEU_TESTS_FAKESDK_FAKE_SDK_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "feed/packet_queue.h"
#include "platform/platform.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace fakesdk {

// The process's packet queues, emptied between tests.
inline void EmptyQueues() {
    g_audio_queue->RemoveAll();
    g_video_queue->RemoveAll();
}

// How a whole-encode test starts: the test SDK afresh, the queues empty, and
// `encoder` set to write "out.rm" from frames of `width` x `height`.
inline void StartAfresh(CVantrope& encoder, int width, int height) {
    FakeSdkReset();
    EmptyQueues();
    encoder.SetOutputPath(Wide("out.rm").c_str());
    encoder.SetVideoSize(width, height);
}

// The fixture of a whole-encode test: `encoder_` started afresh for frames
// of the size given, stopped and waited for at the end.
class WholeEncodeTest : public testing::Test {
protected:
    WholeEncodeTest(int width, int height) : width_(width), height_(height) {}
    void SetUp() override { StartAfresh(encoder_, width_, height_); }
    void TearDown() override {
        encoder_.Stop();
        EXPECT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));
        EmptyQueues();
    }
    CVantrope encoder_;

private:
    int width_;
    int height_;
};

// Once an encode is done, its statistics account for every push (what the
// SDK left out of the file counted as dropped), and what they count as sent
// is what the SDK recorded (end-of-stream samples aside).
inline void ExpectEveryPushAccountedFor(CVantrope& encoder, const std::string& context = "") {
    VtEncodeStatistics s{};
    s.size = sizeof s;
    ASSERT_EQ(encoder.GetStatistics(&s), static_cast<int>(sizeof s)) << context;
    EXPECT_EQ(s.video_frames_pushed, s.video_frames_in_file + s.video_frames_refused + s.video_frames_dropped)
        << context;
    EXPECT_EQ(s.audio_bytes_pushed, s.audio_bytes_in_file + s.audio_bytes_refused + s.audio_bytes_dropped) << context;
    EXPECT_EQ(s.video_frames_sent, s.video_frames_in_file + s.video_frames_skipped_for_rate) << context;
    EXPECT_EQ(s.audio_bytes_sent, s.audio_bytes_in_file + s.audio_bytes_left_out) << context;
    EXPECT_EQ(s.video_queue_fill, 0u) << context;
    EXPECT_EQ(s.audio_queue_fill, 0u) << context;
    long long units[2] = {0, 0};
    for (int pin : {FAKESDK_AUDIO_PIN, FAKESDK_VIDEO_PIN}) {
        FakeSample sample{};
        for (int i = 0; FakeSdkSample(pin, i, &sample) != 0; ++i) {
            if (sample.flags == 0) units[pin] += pin == FAKESDK_VIDEO_PIN ? 1 : sample.size;
        }
    }
    EXPECT_EQ(s.video_frames_sent, units[FAKESDK_VIDEO_PIN]) << context;
    EXPECT_EQ(s.audio_bytes_sent, units[FAKESDK_AUDIO_PIN]) << context;
}

inline bool IsCounting(const std::string& call) {
    return call.find(".AddRef()") != std::string::npos || call.find(".Release()") != std::string::npos;
}

// The call log from `from` on; without AddRef, Release and GetBuffer unless asked.
inline std::vector<std::string> Calls(int from = 0, bool with_counting = false) {
    std::vector<std::string> calls;
    const int count = FakeSdkCallCount();
    for (int i = from; i < count; ++i) {
        const std::string call = FakeSdkCall(i);
        if (!with_counting && (IsCounting(call) || call.find(".GetBuffer()") != std::string::npos)) {
            continue;
        }
        calls.push_back(call);
    }
    return calls;
}

// Only the Release entries, in order.
inline std::vector<std::string> Releases(int from = 0) {
    std::vector<std::string> releases;
    for (const std::string& call : Calls(from, true)) {
        if (call.find(".Release()") != std::string::npos) releases.push_back(call);
    }
    return releases;
}

inline std::string Utf8(const platform::VtString& text) {
    std::string out(text.size() * 4 + 1, '\0');
    const int written = platform::ToAnsi(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
    return out;
}

// The executable's folder with its trailing separator.
inline std::string ExecutableFolder() {
    const std::string path = Utf8(platform::ExecutablePath());
    const char separator = static_cast<char>(platform::PathSeparator());
    return path.substr(0, path.find_last_of(separator) + 1);
}

inline std::string SdkLibraryPath() {
    const std::string separator(1, static_cast<char>(platform::PathSeparator()));
    return ExecutableFolder() + "real" + separator + "tools" + separator + Utf8(platform::SdkLibraryFileName());
}

inline std::string CurrentDirectory() { return Utf8(platform::CurrentDirectory()); }

// The folder without its trailing separator, as the system reports a current directory.
inline std::string WithoutSeparator(std::string folder) {
    if (folder.size() > 1 && folder.back() == static_cast<char>(platform::PathSeparator())) folder.pop_back();
    return folder;
}

// The nine set-up steps of Encode, in order.
enum StepIndex {
    kDllPaths,
    kLogSystem,
    kCreateJob,
    kInput,
    kPrefilters,
    kDestination,
    kMediaProfile,
    kAudiences,
    kJob,
    kStepCount
};

// Runs set-up step `index` (a StepIndex).
inline int RunStep(CVantropeInternals& in, int index) {
    switch (index) {
        case kDllPaths:
            return in.SetupDLLPaths();
        case kLogSystem:
            return in.InitializeLogSystem();
        case kCreateJob:
            return in.CreateJob();
        case kInput:
            return in.SetupInput();
        case kPrefilters:
            return in.SetupPrefilters();
        case kDestination:
            return in.SetupDestination();
        case kMediaProfile:
            return in.SetupMediaProfile();
        case kAudiences:
            return in.SetupAudiences();
        case kJob:
            return in.SetupJob();
        default:
            return -1;
    }
}

inline std::string StepName(int index) {
    static const char* const names[] = {"SetupDLLPaths",     "InitializeLogSystem", "CreateJob",
                                        "SetupInput",        "SetupPrefilters",     "SetupDestination",
                                        "SetupMediaProfile", "SetupAudiences",      "SetupJob"};
    return index >= 0 && index < kStepCount ? names[index] : "?";
}

// What Encode sets before its steps.
inline void PrepareLikeEncode(CVantropeInternals& in, int has_audio = 1) {
    in.has_video() = 1;
    in.has_audio() = has_audio;
}

// Runs the steps before `end`; returns 0, or the first negative status.
inline int RunSteps(CVantropeInternals& in, int end) {
    for (int i = 0; i < end; ++i) {
        const int status = RunStep(in, i);
        if (status < 0) return status;
    }
    return 0;
}

// The SDK references that the encoder's fields hold.
inline int FieldReferences(CVantropeInternals& in) {
    return (in.job_factory() != nullptr) + (in.log_system() != nullptr) + (in.log_writer() != nullptr) +
           (in.job() != nullptr) + (in.audio_pin() != nullptr) + (in.video_pin() != nullptr) +
           (in.allocator() != nullptr);
}

}  // namespace fakesdk

#endif
