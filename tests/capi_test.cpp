/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The C interface, linked as a host links it: results and last-error codes
// pass through unchanged, and one whole encode runs through the handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/poll.h"
#include "support/trace_recorder.h"
#include "vantropeu.h"  // both headers together: the shared type names must agree
#include "vantropeu_c.h"

// Drives an encoder through the C functions and compares results, last-error codes, traces and the
// samples a fake SDK recorded. The fixture resets that SDK, creates one handle per test and,
// before destroying it, polls until the encode is done. Two parameterized suites build on the
// fixture: one makes a chosen SDK call fail during Encode, the other passes statistics structs of
// different sizes. The full encode pushes audio and video from two threads, flushes both, waits
// for the end and only then reads the samples back. The error table is tested without a handle.
static_assert(std::is_same_v<VtInt64, long long>);
static_assert(std::is_same_v<VtEncodeCallback, int(VANTROPEU_STDCALL*)(int, long long, unsigned int)>);

namespace {

constexpr unsigned int kWidth = 64;
constexpr unsigned int kHeight = 48;
constexpr int kAudioBlockBytes = 7056;  // 40 ms of 16-bit stereo at 44100 Hz

// The 32-bit FNV-1a hash: each byte is XORed in before the multiplication, and the unsigned
// product wraps modulo 2^32. An empty vector gives the start value. The encode test compares the
// result with the checksum in FakeSample, so both sides must use the same hash.
std::uint32_t Fnv1a(const std::vector<unsigned char>& bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

// The count is read once and sizes the vector, so samples recorded during the copy would be
// missed. The tests here call it after DetectEncodeDone has given 1.
std::vector<FakeSample> Samples(int pin) {
    std::vector<FakeSample> samples(static_cast<size_t>(FakeSdkSampleCount(pin)));
    for (size_t i = 0; i < samples.size(); ++i) {
        FakeSdkSample(pin, static_cast<int>(i), &samples[i]);
    }
    return samples;
}

// Its signature has to match VtEncodeCallback, calling convention included, to be accepted by
// VantropeEncode. ADD_FAILURE marks the test as failed without ending it, so a stray call shows up
// in the results while the encode goes on.
int VANTROPEU_STDCALL FailIfCalled(int, VtInt64, unsigned int) {
    ADD_FAILURE() << "Encode's callback is never called";
    return 0;
}

// One handle per test, destroyed at the end; the test SDK starts afresh.
class CInterface : public testing::Test {
protected:
    // The SDK's record is cleared before the handle exists, so nothing from an earlier test is
    // counted. The assertion skips the test body if creation fails, but TearDown still runs and
    // therefore checks for null.
    void SetUp() override {
        FakeSdkReset();
        encoder = VantropeCreate();
        ASSERT_NE(encoder, nullptr);
    }
    // A test that destroys its handle itself must set encoder to null, or it would be destroyed
    // twice. For the others the encode has to reach its end within the poll, so a test that starts
    // one must also flush or stop it.
    void TearDown() override {
        if (encoder != nullptr) {
            EXPECT_TRUE(PollUntil([&] { return VantropeDetectEncodeDone(encoder) == 1; }));
            VantropeDestroy(encoder);
        }
    }
    void Configure(const char* file_name) {
        VantropeSetOutputPath(encoder, Wide(file_name).c_str());
        VantropeSetVideoSize(encoder, kWidth, kHeight);
        // At 25 frames a second a frame lasts 1000 / 25 = 40 ms, the same as one block of
        // kAudioBlockBytes, so equal numbers of frames and blocks end at the same time.
        VantropeSetVideoFps(encoder, 25.0f);
    }
    // The bytes depend on both position and frame number, modulo 256: frame 0 starts 0, 7, 14 and
    // frame 1 starts 31, 38, 45. A swapped or repeated frame, or shifted bytes, therefore changes
    // the checksum.
    std::vector<unsigned char> Frame(int number) const {
        std::vector<unsigned char> frame(kWidth * kHeight * 4);
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<unsigned char>(i * 7 + number * 31);
        }
        return frame;
    }

    // Constructed with the fixture, before SetUp runs, so it also catches the trace written while
    // the handle is created.
    TraceRecorder traces;
    VtEncoder* encoder = nullptr;
};

TEST_F(CInterface, FreshObjectHasItsDefaultsAndDestroyWritesItsTrace) {
    EXPECT_EQ(traces.Texts().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the size
    // after the colon is left open.
    EXPECT_EQ(traces.Texts().at(0).rfind("CVantrope~ sizeof:", 0), 0u);
    EXPECT_EQ(VantropeGetLastError(encoder), 0u);
    EXPECT_EQ(VantropeGetEncodedTimeStamp(encoder), 0);
    EXPECT_EQ(VantropeDetectEncodeDone(encoder), 1);
    EXPECT_FALSE(traces.Contains("DetectEncodeDone OK"));

    VantropeDestroy(encoder);
    // Keeps TearDown from polling and destroying the freed handle.
    encoder = nullptr;
    EXPECT_TRUE(traces.Contains("CLorrimat::~CLorrimat"));
    VantropeDestroy(nullptr);
}

// The path setter returns 1 even for text it refuses, so a host learns of the refusal from the
// last-error code, while the codec setter returns 0. A code stays until another failure replaces
// it, which is why the order of the calls matters here.
TEST_F(CInterface, SettersAndProducersGiveTheResultsAndCodesOfTheClass) {
    EXPECT_EQ(VantropeSetOutputPath(encoder, nullptr), 1);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x45db003u);
    EXPECT_EQ(VantropeSetOutputPath(encoder, Wide("").c_str()), 1);
    EXPECT_EQ(VantropeSetOutputPath(encoder, Wide("kept.rm").c_str()), 1);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x45db003u) << "a success clears no code";
    EXPECT_EQ(VantropeSetOutputPath(encoder, Wide(std::string(260, 'x')).c_str()), 1);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x45eb003u);

    EXPECT_EQ(VantropeSetVideoCodec(encoder, std::string(16, 'c').c_str()), 0);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x461b003u);
    EXPECT_EQ(VantropeSetVideoCodec(encoder, "rv40"), 1);
    EXPECT_EQ(VantropeSetVideoCodec(encoder, nullptr), 1) << "the audience's own codec again";
    // Replaces the codec's code with the path's, so that the last check can tell whether a later
    // call, accepted or refused, touched it.
    EXPECT_EQ(VantropeSetOutputPath(encoder, Wide(std::string(260, 'x')).c_str()), 1);

    EXPECT_EQ(VantropeSetVideoSize(encoder, 0, -5), 1);
    EXPECT_EQ(VantropeSetPreviewHwnd(encoder, VtWindow{}), 1) << "not a window, accepted all the same";
    VantropeEnablePreview(encoder, 0);

    const std::vector<unsigned char> block(16, 0);
    EXPECT_EQ(VantropePushAudioData(encoder, block.data(), 16, 1, 44100), 0) << "mono is refused";
    EXPECT_EQ(VantropePushVideoRGBData(encoder, 0, 1, 4, block.data()), 0) << "an empty frame is refused";
    EXPECT_EQ(VantropeGetLastError(encoder), 0x45eb003u) << "producers record no code";
}

// These questions are answered before any Encode, and the SDK must be unloaded again afterwards.
// The info struct carries its size in: the result is the number of bytes filled, or 0 with a code
// when the size or the index is refused.
TEST_F(CInterface, SdkQuestionsGiveTheAnswersAndCodesOfTheClass) {
    FakeSdkSetStreamFlag(1, 1, "bitRate", 40000);
    FakeSdkSetCodedSizeMultiple(16);
    EXPECT_EQ(VantropeGetAudienceCount(encoder), 16);
    VtAudienceInfo info{};
    info.size = sizeof info;
    EXPECT_EQ(VantropeGetAudienceInfo(encoder, 1, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.video_bps, 40000);
    EXPECT_EQ(info.is_default, 0);
    EXPECT_EQ(VantropeGetAudienceInfo(encoder, 14, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.is_default, 1) << "the audience a nameless encode takes";
    VtAudienceInfo first{};
    first.size = VANTROPEU_AUDIENCE_INFO_FIRST_SIZE;
    // A marker value: the field lies outside the size stated above, so a 7 that survives shows
    // that the library stopped at that size.
    first.is_default = 7;
    EXPECT_EQ(VantropeGetAudienceInfo(encoder, 14, &first), static_cast<int>(VANTROPEU_AUDIENCE_INFO_FIRST_SIZE));
    EXPECT_EQ(first.is_default, 7) << "beyond a first-version host's struct";
    first.size = VANTROPEU_AUDIENCE_INFO_FIRST_SIZE - 4;
    EXPECT_EQ(VantropeGetAudienceInfo(encoder, 14, &first), 0);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x711b003u);
    // With 16 audiences the valid indexes are 0 to 15, so 16 is the first one refused. Its code
    // differs from that of a struct too small.
    EXPECT_EQ(VantropeGetAudienceInfo(encoder, 16, &info), 0);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x710b003u);
    int width = 0;
    int height = 0;
    // Sizes are rounded down to the multiple of 16 set above, not to the nearest: 330 becomes 20 *
    // 16 = 320 although 336 is closer, and 250 becomes 15 * 16 = 240 although 256 is closer.
    EXPECT_EQ(VantropeGetCodedVideoSize(encoder, Wide("56k dial-up").c_str(), 330, 250, &width, &height), 1);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(VantropeGetCodedVideoSize(encoder, Wide("none such").c_str(), 330, 250, &width, &height), 0);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x71ab003u);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

// One SDK call made to fail, and what Encode must then report. A failed set-up step gives 0, while
// a failure in the other calls of the table gives the SDK's own code as a signed int: 0x80004005
// becomes -2147467259. A null expected_trace skips the trace check.
struct StartFailure {
    const char* name;
    const char* failed_call;
    int expected_result;
    unsigned int expected_code;
    const char* expected_trace;
    const char* expected_step;  // the failed set-up step's name, null when no step failed
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartFailure; without it a failing case would be printed as raw bytes.
void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.failed_call; }

class CInterfaceStartFailures : public CInterface, public testing::WithParamInterface<StartFailure> {};

TEST_P(CInterfaceStartFailures, GiveTheResultCodeAndTraceOfEncode) {
    const StartFailure& c = GetParam();
    Configure("failed.rm");
    FakeSdkFailCall(c.failed_call, 1, static_cast<std::int32_t>(0x80004005u));
    EXPECT_EQ(VantropeEncode(encoder, 1, nullptr), c.expected_result);
    EXPECT_EQ(VantropeGetLastError(encoder), c.expected_code);
    if (c.expected_trace != nullptr) {
        EXPECT_TRUE(traces.Contains(c.expected_trace));
    }
    // The failed step is kept apart from the last error and is itself a code for the error table.
    // The CreateJob case needs this: its last error stays 0, and just the step and the trace name
    // the failure.
    const unsigned int step = VantropeGetFailedStep(encoder);
    if (c.expected_step != nullptr) {
        ASSERT_NE(VantropeErrorStep(step), nullptr);
        EXPECT_STREQ(VantropeErrorStep(step), c.expected_step);
        EXPECT_NE(VantropeErrorText(step), nullptr);
    } else {
        EXPECT_EQ(step, 0u);
    }
    EXPECT_EQ(VantropeDetectEncodeDone(encoder), 1) << "no writer thread after a failed start";
}

// The lambda's names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Encode, CInterfaceStartFailures,
    testing::Values(StartFailure{"CreateJob", "JobFactory.Create(EncodingJob", 0, 0u, "CreateJob failed!", "CreateJob"},
                    StartFailure{"SetupJob", "EncodingJob.Commit", 0, 0x3f1b003u, "SetupJob failed!", "SetupJob"},
                    StartFailure{"JobStart", "EncodingJob.Start", static_cast<int>(0x80004005u), 0x531b003u, nullptr,
                                 nullptr},
                    StartFailure{"Allocator", "JobFactory.Create(SampleAllocator", static_cast<int>(0x80004005u),
                                 0x53fb003u, nullptr, nullptr}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

TEST_F(CInterface, EncodesBothStreamsToTheEnd) {
    constexpr int kFrames = 10;
    Configure("both.rm");
    ASSERT_EQ(VantropeEncode(encoder, 1, FailIfCalled), 1);

    // One pushing thread per stream, as a capture host has.
    std::thread audio([&] {
        const std::vector<unsigned char> block(kAudioBlockBytes, 3);
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(VantropePushAudioData(encoder, block.data(), kAudioBlockBytes, 2, 44100), 1);
        }
        // Flushed by the thread that pushes, after its last block, so no block can follow the end
        // of the stream.
        VantropeFlushAudio(encoder);
    });
    std::vector<std::uint32_t> frame_checksums;
    for (int n = 0; n < kFrames; ++n) {
        const std::vector<unsigned char> frame = Frame(n);
        frame_checksums.push_back(Fnv1a(frame));
        // A plain EXPECT on purpose: a fatal assertion would return while the audio thread is
        // still joinable, and destroying such a std::thread terminates the program. The frame
        // buffer is gone after each round, so the checksums compared later also show that the
        // pushed bytes outlive it.
        EXPECT_EQ(VantropePushVideoRGBData(encoder, kWidth, kHeight, kWidth * 4, frame.data()), 1);
    }
    VantropeFlushVideo(encoder);
    // Both streams have been flushed once this returns; until then the encode could not be
    // expected to end.
    audio.join();

    ASSERT_TRUE(PollUntil([&] { return VantropeDetectEncodeDone(encoder) == 1; }));
    EXPECT_EQ(traces.CountOf("DetectEncodeDone OK"), 1u);
    // The time stamp is in microseconds and marks the end of the last frame: 10 * 40000 = 400000,
    // not the 360000 at which that frame starts.
    EXPECT_EQ(VantropeGetEncodedTimeStamp(encoder), kFrames * 40000LL);
    EXPECT_EQ(VantropeGetLastError(encoder), 0u);

    const std::vector<FakeSample> video = Samples(FAKESDK_VIDEO_PIN);
    // Asserted, because the loop below indexes the vector without a bounds check. Ten frames and
    // the end marker, a sample with flags 4, make 11.
    ASSERT_EQ(video.size(), static_cast<size_t>(kFrames + 1)) << "every frame, then the end of the stream";
    for (int n = 0; n < kFrames; ++n) {
        EXPECT_EQ(video[n].size, kWidth * kHeight * 4);
        EXPECT_EQ(video[n].start_ms, n * 40);
        EXPECT_EQ(video[n].end_ms, (n + 1) * 40);
        EXPECT_EQ(video[n].checksum, frame_checksums[n]) << "frame " << n;
    }
    EXPECT_EQ(video.back().flags, 4u);

    const std::vector<FakeSample> audio_samples = Samples(FAKESDK_AUDIO_PIN);
    ASSERT_EQ(audio_samples.size(), static_cast<size_t>(kFrames + 1));
    EXPECT_EQ(audio_samples[kFrames - 1].end_ms, kFrames * 40);
    EXPECT_EQ(audio_samples.back().flags, 4u);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0) << "the finished encode unloaded the SDK";

    VtEncodeStatistics statistics{};
    statistics.size = sizeof statistics;
    ASSERT_EQ(VantropeGetStatistics(encoder, &statistics), static_cast<int>(sizeof statistics));
    EXPECT_EQ(statistics.video_frames_pushed, kFrames);
    EXPECT_EQ(statistics.video_frames_sent, kFrames);
    // 10 * 7056 = 70560 bytes. At 44100 * 4 = 176400 bytes a second that is 400 ms, equal to the
    // video's time, hence the skew of 0 below.
    EXPECT_EQ(statistics.audio_bytes_sent, kFrames * kAudioBlockBytes);
    EXPECT_EQ(statistics.video_frames_refused + statistics.video_frames_dropped + statistics.audio_bytes_refused +
                  statistics.audio_bytes_dropped,
              0);
    EXPECT_EQ(statistics.video_media_time_us, kFrames * 40000LL);
    EXPECT_EQ(statistics.audio_media_time_us, kFrames * 40000LL);
    EXPECT_EQ(statistics.av_skew_us, 0);
}

// A host's statistics struct of any size: filled as far as its size holds,
// never beyond; below the first version's size, refused and left alone.
struct StatisticsSize {
    const char* name;
    unsigned int size;
    int filled;  // the result: the bytes filled, or 0
};

void PrintTo(const StatisticsSize& c, std::ostream* out) { *out << c.name; }

class CInterfaceStatisticsSizes : public CInterface, public testing::WithParamInterface<StatisticsSize> {};

TEST_P(CInterfaceStatisticsSizes, FillOnlyWhatTheHostsStructHolds) {
    const StatisticsSize& c = GetParam();
    VantropeSetVideoFps(encoder, 30.0f);
    const std::vector<unsigned char> frame = Frame(0);
    // The refused push still counts as pushed and as refused, which puts values other than zero
    // into the statistics without starting an encode.
    ASSERT_EQ(VantropePushVideoRGBData(encoder, kWidth, kHeight, kWidth * 4, frame.data()), 0) << "before Encode";
    // A newer host's struct: ours, then fields this library does not know.
    constexpr unsigned char kUntouched = 0xAB;
    // The buffer is larger than any size in the table, so a write past the stated size lands in
    // marker bytes and is noticed instead of damaging memory.
    std::vector<unsigned char> host(sizeof(VtEncodeStatistics) + 64, kUntouched);
    std::memcpy(host.data(), &c.size, sizeof c.size);

    EXPECT_EQ(VantropeGetStatistics(encoder, reinterpret_cast<VtEncodeStatistics*>(host.data())), c.filled);
    unsigned int size_after = 0;
    std::memcpy(&size_after, host.data(), sizeof size_after);
    EXPECT_EQ(size_after, c.size) << "the host's size stays";
    const size_t filled = static_cast<size_t>(c.filled);
    // After a refusal the marker bytes must begin right behind the size field, the one thing the
    // test itself wrote. After a success they begin behind the filled bytes.
    const size_t untouched_from = filled > 0 ? filled : sizeof size_after;
    EXPECT_EQ(std::count(host.begin() + static_cast<std::ptrdiff_t>(untouched_from), host.end(), kUntouched),
              static_cast<std::ptrdiff_t>(host.size() - untouched_from))
        << "nothing written beyond the bytes filled";
    if (c.filled == 0) {
        EXPECT_EQ(VantropeGetLastError(encoder), 0x06A0B003u);
        EXPECT_TRUE(traces.Contains("GetStatistics refused: a struct of " + std::to_string(c.size) +
                                    " bytes, the first version has 216"));
        return;
    }
    // Copied out to read the fields by name. For the first version's size the bytes after it still
    // hold the marker, so the fields checked here must all belong to that version.
    VtEncodeStatistics statistics{};
    std::memcpy(&statistics, host.data(), sizeof statistics);
    EXPECT_EQ(statistics.video_frames_pushed, 1);
    EXPECT_EQ(statistics.video_frames_refused, 1);
    EXPECT_EQ(statistics.video_declared_fps, 30.0);
    EXPECT_EQ(statistics.audio_declared_sample_rate, 44100.0);
    EXPECT_EQ(statistics.video_drift_against_audio_ms_per_hour, 0.0) << "the last field of the first version";
    EXPECT_EQ(VantropeGetLastError(encoder), 0u);
}

// The cases cover both limits: a larger host gets sizeof(VtEncodeStatistics) bytes and not its own
// size, and 216 - 8 = 208 is refused just as an unset size of 0 is.
INSTANTIATE_TEST_SUITE_P(
    Statistics, CInterfaceStatisticsSizes,
    testing::Values(StatisticsSize{"FirstVersion", VANTROPEU_STATISTICS_FIRST_SIZE, VANTROPEU_STATISTICS_FIRST_SIZE},
                    StatisticsSize{"NewerHost", sizeof(VtEncodeStatistics) + 64, sizeof(VtEncodeStatistics)},
                    StatisticsSize{"BelowTheFirstVersion", VANTROPEU_STATISTICS_FIRST_SIZE - 8, 0},
                    StatisticsSize{"SizeNotSet", 0, 0}),
    [](const testing::TestParamInfo<StatisticsSize>& info) { return std::string(info.param.name); });

// The table's texts need no object and are those of the class.
TEST(CInterfaceFailureTable, TextsAndStepsAreTheClasssAndUnknownCodesHaveNone) {
    for (unsigned int code : {0x45db003u, 0x1eab003u, 0x3f1b003u, 0x5beb003u, 0x06A0B003u}) {
        SCOPED_TRACE(code);
        // Without this, a code unknown to both sides would pass the comparison below as two nulls.
        ASSERT_NE(VantropeErrorText(code), nullptr);
        EXPECT_EQ(VantropeErrorText(code), CVantrope::ErrorText(code));
        EXPECT_EQ(VantropeErrorStep(code), CVantrope::ErrorStep(code));
    }
    EXPECT_STREQ(VantropeErrorStep(0x5beb003u), "ThreadWriteVideoPacket");
    EXPECT_STREQ(VantropeErrorText(0x1eab003u), "the frame size is below 1 pixel");
    // No error, a code with the same low digits as the table's but not in it, and a failure code
    // as the SDK gives it. A failed step of 0 therefore has no text either.
    for (unsigned int code : {0u, 0x7777b003u, 0x80004005u}) {
        EXPECT_EQ(VantropeErrorText(code), nullptr) << code;
        EXPECT_EQ(VantropeErrorStep(code), nullptr) << code;
    }
}

TEST_F(CInterface, StatisticsIntoNoStructAreRefused) {
    EXPECT_EQ(VantropeGetStatistics(encoder, nullptr), 0);
    EXPECT_EQ(VantropeGetLastError(encoder), 0x06A0B003u);
}

// No flush is called: Stop alone has to bring the encode to its end. The push after it still
// returns 1, unlike one before Encode, so a capture loop sees no failure while the encode winds
// down.
TEST_F(CInterface, StopEndsAVideoOnlyEncode) {
    Configure("stopped.rm");
    ASSERT_EQ(VantropeEncode(encoder, 0, nullptr), 1);
    EXPECT_EQ(VantropeDetectEncodeDone(encoder), 0);
    const std::vector<unsigned char> frame = Frame(0);
    EXPECT_EQ(VantropePushVideoRGBData(encoder, kWidth, kHeight, kWidth * 4, frame.data()), 1);
    VantropeStop(encoder);
    EXPECT_EQ(VantropePushVideoRGBData(encoder, kWidth, kHeight, kWidth * 4, frame.data()), 1)
        << "taken and dropped while stopping";
    ASSERT_TRUE(PollUntil([&] { return VantropeDetectEncodeDone(encoder) == 1; }));
    const std::vector<FakeSample> video = Samples(FAKESDK_VIDEO_PIN);
    // Calling back() on an empty vector is undefined, so an empty result has to end the test here.
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video.back().flags, 4u) << "the stopped stream still ends";
}

}  // namespace
