/* SPDX-License-Identifier: LGPL-2.1-or-later */
// GetStatistics against the recording test SDK, with counts the tests know:
// the drift of a host whose capture runs at another rate than it declares
// (on a steered clock), refusals of every kind, what a Stop drops, the
// queues' fill and the waits, and reads from another thread mid-encode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "feed/queue_limits.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;
constexpr int kBlockBytes = 4096;  // 1024 samples of 16-bit stereo
constexpr int kBlockSamples = kBlockBytes / 4;

VtEncodeStatistics Statistics(CVantrope& encoder) {
    VtEncodeStatistics statistics{};
    statistics.size = sizeof statistics;
    EXPECT_EQ(encoder.GetStatistics(&statistics), static_cast<int>(sizeof statistics));
    return statistics;
}

class StatisticsTest : public testing::Test {
protected:
    void SetUp() override {
        encoder_ = std::make_unique<CVantrope>();
        fakesdk::StartAfresh(*encoder_, kWidth, kHeight);
    }
    void TearDown() override {
        encoder_->Stop();
        EXPECT_TRUE(Done());
        encoder_.reset();
        fakesdk::EmptyQueues();
    }
    int PushFrame() { return encoder_->PushVideoRGBData(kWidth, kHeight, kStride, frame_.data()); }
    int PushBlock() { return encoder_->PushAudioData(block_.data(), kBlockBytes, 2, 44100); }
    bool Done() {
        return PollUntil([&] { return encoder_->DetectEncodeDone() == 1; });
    }
    VtEncodeStatistics Read() { return Statistics(*encoder_); }
    CVantropeInternals In() { return CVantropeInternals(*encoder_); }

    std::unique_ptr<CVantrope> encoder_;
    const std::vector<unsigned char> frame_ = std::vector<unsigned char>(kHeight * kStride, 0x40);
    const std::vector<unsigned char> block_ = std::vector<unsigned char>(kBlockBytes, 0x11);
};

TEST_F(StatisticsTest, AFreshObjectHasCountedNothingAndSaysItsDeclaredRates) {
    encoder_->SetVideoFps(29.97f);
    const VtEncodeStatistics s = Read();
    EXPECT_EQ(s.size, sizeof s) << "the host's size stays";
    EXPECT_EQ(s.video_frames_pushed + s.audio_bytes_pushed + s.video_queue_highest_fill + s.video_media_time_us, 0);
    EXPECT_FLOAT_EQ(s.video_declared_fps, 29.97f);
    EXPECT_EQ(s.audio_declared_sample_rate, 44100.0);
    EXPECT_EQ(s.video_measured_fps, 0.0);
    EXPECT_EQ(s.video_drift_ms_per_hour, 0.0) << "no rate before two pushes";
}

// A host whose pushes arrive on a clock the test steers: frames at the
// capture's own rate, audio blocks as a sound card of `audio_hz` completes
// them, each late or early by up to `jitter_ms` (drawn from a seeded
// generator), all in the order of their arrival.
struct HostClocks {
    const char* name;
    double capture_fps;  // the frames' real rate
    float declared_fps;  // what SetVideoFps says
    double audio_hz;     // the sound card's real rate (it declares 44100)
    double seconds;      // how long the host pushes
    double jitter_ms;
    double video_drift_ms_per_hour;
    double audio_drift_ms_per_hour;
    double video_against_audio_ms_per_hour;
    double tolerance_ms_per_hour;
};

void PrintTo(const HostClocks& c, std::ostream* out) { *out << c.name; }

std::atomic<unsigned long long> g_steered_us{0};
unsigned long long SteeredClock() { return g_steered_us.load(); }

class PushRates : public StatisticsTest, public testing::WithParamInterface<HostClocks> {};

TEST_P(PushRates, AreMeasuredAgainstTheDeclaredRateAndTheAudioClock) {
    const HostClocks& host = GetParam();
    constexpr unsigned long long kStartUs = 5000000000ull;  // any start: only differences count
    std::mt19937 random(20261224);
    std::uniform_real_distribution<double> jitter(-host.jitter_ms / 1000.0, host.jitter_ms / 1000.0);
    // Arrival times in seconds; a jitter below half a frame or block keeps each stream in order.
    std::vector<double> frames_at, blocks_at;
    for (long long k = 0; static_cast<double>(k) / host.capture_fps <= host.seconds; ++k) {
        frames_at.push_back(static_cast<double>(k) / host.capture_fps + jitter(random));
    }
    for (long long j = 1; static_cast<double>(j) * kBlockSamples / host.audio_hz <= host.seconds; ++j) {
        blocks_at.push_back(static_cast<double>(j) * kBlockSamples / host.audio_hz + jitter(random));
    }
    g_steered_us = kStartUs;
    In().statistics().clock = &SteeredClock;
    encoder_->SetVideoFps(host.declared_fps);
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    size_t frames = 0;
    size_t blocks = 0;
    while (frames < frames_at.size() || blocks < blocks_at.size()) {
        const bool frame_next =
            blocks == blocks_at.size() || (frames < frames_at.size() && frames_at[frames] <= blocks_at[blocks]);
        const double at = frame_next ? frames_at[frames++] : blocks_at[blocks++];
        g_steered_us = kStartUs + static_cast<unsigned long long>(std::llround(at * 1e6));
        ASSERT_EQ(frame_next ? PushFrame() : PushBlock(), 1);
    }
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    ASSERT_TRUE(Done());

    const VtEncodeStatistics s = Read();  // after the end, too
    const long long block_bytes = static_cast<long long>(blocks) * kBlockBytes;
    EXPECT_EQ(s.video_frames_pushed, static_cast<long long>(frames));
    EXPECT_EQ(s.video_frames_sent, static_cast<long long>(frames));
    EXPECT_EQ(s.audio_bytes_pushed, block_bytes);
    EXPECT_EQ(s.audio_bytes_sent, block_bytes);
    fakesdk::ExpectEveryPushAccountedFor(*encoder_);
    // Without jitter the clock is steered to the microsecond and media times
    // are whole nanoseconds: a few parts in ten million.
    const double tolerance = host.tolerance_ms_per_hour / 3.6e6;  // as a part of the rate
    EXPECT_NEAR(s.video_measured_fps, host.capture_fps, host.capture_fps * tolerance);
    EXPECT_NEAR(s.audio_measured_sample_rate, host.audio_hz, host.audio_hz * tolerance);
    EXPECT_FLOAT_EQ(s.video_declared_fps, host.declared_fps);
    EXPECT_NEAR(s.video_drift_ms_per_hour, host.video_drift_ms_per_hour, host.tolerance_ms_per_hour);
    EXPECT_NEAR(s.audio_drift_ms_per_hour, host.audio_drift_ms_per_hour, host.tolerance_ms_per_hour);
    EXPECT_NEAR(s.video_drift_against_audio_ms_per_hour, host.video_against_audio_ms_per_hour,
                host.tolerance_ms_per_hour);
    EXPECT_EQ(s.video_rate_span_us, std::llround(frames_at.back() * 1e6) - std::llround(frames_at.front() * 1e6));

    // The file's time lines, as the SDK was handed them.
    EXPECT_EQ(s.video_media_time_us, encoder_->GetEncodedTimeStamp());
    FakeSample last_audio{};
    ASSERT_TRUE(FakeSdkSample(FAKESDK_AUDIO_PIN, FakeSdkSampleCount(FAKESDK_AUDIO_PIN) - 2, &last_audio));
    EXPECT_EQ(s.audio_media_time_us, last_audio.end_ms * 1000) << "the last block before the end of stream";
    EXPECT_EQ(s.av_skew_us, s.video_media_time_us - s.audio_media_time_us);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PushRates,
    testing::Values(
        // 29.97 x 3600 s = 107892 frames, stamped as 3596.4 s at 30.
        HostClocks{"NtscCaptureDeclaredAsThirty", 29.97, 30.0f, 44100.0, 10, 0, -3600.0, 0.0, -3600.0, 2},
        HostClocks{"CaptureAtItsDeclaredRate", 25.0, 25.0f, 44100.0, 10, 0, 0.0, 0.0, 0.0, 2},
        HostClocks{"CameraFasterThanDeclared", 30.03, 30.0f, 44100.0, 10, 0, 3600.0, 0.0, 3600.0, 2},
        // A slow sound card: against its clock, video at its true rate runs ahead.
        HostClocks{"SoundCardSlowerThanDeclared", 30.0, 30.0f, 44055.9, 10, 0, 0.0, -3600.0, 3600.0 / 0.999, 2},
        // Arrivals up to 8 ms off for a minute: the first and the latest push
        // alone could be off by 16 ms, some 960 ms an hour; the line through
        // every push is off by a few tens.
        HostClocks{"JitteryNtscCapture", 29.97, 30.0f, 44100.0, 60, 8, -3600.0, 0.0, -3600.0, 100}),
    [](const testing::TestParamInfo<HostClocks>& info) { return std::string(info.param.name); });

// Refusals of every kind, one push each: counted as pushed and refused in
// the stream's unit, nothing else.
struct Refusal {
    const char* name;
    // Brings the encoder into the state; `other` may hold a second encoder.
    std::function<void(CVantrope&, std::unique_ptr<CVantrope>& other)> enter;
    bool audio;  // the stream pushed
    // The push, returning its result.
    std::function<int(CVantrope&)> push;
    long long units;  // frames or bytes refused
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

int AFrame(CVantrope& e) {
    static const std::vector<unsigned char> frame(kHeight * kStride, 1);
    return e.PushVideoRGBData(kWidth, kHeight, kStride, frame.data());
}
int ABlock(CVantrope& e, int channels = 2, int rate = 44100) {
    static const std::vector<unsigned char> block(kBlockBytes, 1);
    return e.PushAudioData(block.data(), kBlockBytes, channels, rate);
}
void Encoding(CVantrope& e, std::unique_ptr<CVantrope>&) { ASSERT_EQ(e.Encode(1, nullptr), 1); }
void Fresh(CVantrope&, std::unique_ptr<CVantrope>&) {}

class Refusals : public StatisticsTest, public testing::WithParamInterface<Refusal> {
protected:
    void TearDown() override {
        if (other_ != nullptr) {
            other_->Stop();
            EXPECT_TRUE(PollUntil([&] { return other_->DetectEncodeDone() == 1; }));
            other_.reset();
        }
        StatisticsTest::TearDown();
    }
    std::unique_ptr<CVantrope> other_;
};

TEST_P(Refusals, AreCountedAsPushedAndRefused) {
    const Refusal& c = GetParam();
    c.enter(*encoder_, other_);
    const VtEncodeStatistics before = Read();
    EXPECT_EQ(c.push(*encoder_), 0);
    const VtEncodeStatistics after = Read();
    const long long video = c.audio ? 0 : c.units;
    const long long audio = c.audio ? c.units : 0;
    EXPECT_EQ(after.video_frames_pushed - before.video_frames_pushed, video);
    EXPECT_EQ(after.video_frames_refused - before.video_frames_refused, video);
    EXPECT_EQ(after.audio_bytes_pushed - before.audio_bytes_pushed, audio);
    EXPECT_EQ(after.audio_bytes_refused - before.audio_bytes_refused, audio);
    EXPECT_EQ(after.video_frames_dropped + after.audio_bytes_dropped,
              before.video_frames_dropped + before.audio_bytes_dropped);
    EXPECT_EQ(after.video_queue_fill + after.audio_queue_fill, 0u) << "nothing queued";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Refusals,
    testing::Values(Refusal{"VideoBeforeEncode", Fresh, false, AFrame, 1},
                    Refusal{"AudioBeforeEncode", Fresh, true, [](CVantrope& e) { return ABlock(e); }, kBlockBytes},
                    Refusal{"VideoAfterItsFlush",
                            [](CVantrope& e, std::unique_ptr<CVantrope>& o) {
                                Encoding(e, o);
                                e.FlushVideo();
                            },
                            false, AFrame, 1},
                    Refusal{"AudioOfAVideoOnlyEncode",
                            [](CVantrope& e, std::unique_ptr<CVantrope>&) { ASSERT_EQ(e.Encode(0, nullptr), 1); }, true,
                            [](CVantrope& e) { return ABlock(e); }, kBlockBytes},
                    Refusal{"StrideBelowTheWidth", Encoding, false,
                            [](CVantrope& e) {
                                const std::vector<unsigned char> frame(kHeight * kStride, 1);
                                return e.PushVideoRGBData(kWidth, kHeight, kStride - 4, frame.data());
                            },
                            1},
                    Refusal{"FrameOverFourGiB", Encoding, false,
                            [](CVantrope& e) {
                                const std::vector<unsigned char> row(4, 1);  // refused before any byte is read
                                return e.PushVideoRGBData(1, 0x10000, 0x10000, row.data());
                            },
                            1},
                    Refusal{"MonoAudio", Encoding, true, [](CVantrope& e) { return ABlock(e, 1); }, kBlockBytes},
                    Refusal{"AudioAt48000", Encoding, true, [](CVantrope& e) { return ABlock(e, 2, 48000); },
                            kBlockBytes},
                    Refusal{"WhileAnotherEncoderHasTheFeed",
                            [](CVantrope& e, std::unique_ptr<CVantrope>& other) {
                                other = std::make_unique<CVantrope>();
                                other->SetOutputPath(Wide("other.rm").c_str());
                                ASSERT_EQ(other->Encode(1, nullptr), 1);
                                ASSERT_EQ(e.Encode(1, nullptr), 0);
                            },
                            false, AFrame, 1},
                    Refusal{"AfterAWriterFailure",
                            [](CVantrope& e, std::unique_ptr<CVantrope>&) {
                                FakeSdkFailCall("VideoPin.EncodeSample", 1, -5);
                                ASSERT_EQ(e.Encode(1, nullptr), 1);
                                ASSERT_EQ(AFrame(e), 1);
                                ASSERT_TRUE(PollUntil([&] { return e.DetectEncodeDone() == 1; }));
                                EXPECT_EQ(Statistics(e).video_frames_dropped, 1) << "the frame the SDK refused";
                            },
                            false, AFrame, 1},
                    Refusal{"AfterTheEnd",
                            [](CVantrope& e, std::unique_ptr<CVantrope>& o) {
                                Encoding(e, o);
                                e.FlushVideo();
                                e.FlushAudio();
                                ASSERT_TRUE(PollUntil([&] { return e.DetectEncodeDone() == 1; }));
                            },
                            true, [](CVantrope& e) { return ABlock(e); }, kBlockBytes}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// One stream held back: its writer sent one packet and waits for the other
// stream, which never comes. Its queue fills, one more push waits for room,
// then Stop: the queued packets, the waiting push and a push after the end
// are dropped, and both waits were counted while they lasted.
struct HeldStream {
    const char* name;
    bool audio;
    std::uint32_t limit;  // a push waits while the queue holds more
    long long unit;       // frames or bytes of one push
};

void PrintTo(const HeldStream& c, std::ostream* out) { *out << c.name; }

class StopDrops : public StatisticsTest, public testing::WithParamInterface<HeldStream> {};

struct StreamView {
    long long pushed, sent, refused, dropped;
    unsigned int fill, highest;
    long long push_wait_us, writer_wait_us;
};

StreamView View(const VtEncodeStatistics& s, bool audio) {
    if (audio) {
        return {s.audio_bytes_pushed, s.audio_bytes_sent,         s.audio_bytes_refused, s.audio_bytes_dropped,
                s.audio_queue_fill,   s.audio_queue_highest_fill, s.audio_push_wait_us,  s.audio_writer_wait_us};
    }
    return {s.video_frames_pushed, s.video_frames_sent,        s.video_frames_refused, s.video_frames_dropped,
            s.video_queue_fill,    s.video_queue_highest_fill, s.video_push_wait_us,   s.video_writer_wait_us};
}

TEST_P(StopDrops, WhatWasQueuedOrWaitingAndCountsTheWaits) {
    const HeldStream& held = GetParam();
    constexpr long long kHeldUs = 30000;   // both waits are seen going on for this long
    In().quiet_stream_bound_ms() = 60000;  // the other stream holds this one back for the whole test
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    auto push = [&] { return held.audio ? PushBlock() : PushFrame(); };
    auto stream = [&] { return View(Read(), held.audio); };
    ASSERT_EQ(push(), 1);
    ASSERT_TRUE(PollUntil([&] { return stream().sent == held.unit; })) << "the first packet is sent";

    // The queue fills to its limit and one more; the next push waits.
    std::future<bool> pushes = std::async(std::launch::async, [&] {
        for (std::uint32_t i = 0; i < held.limit + 2; ++i) {
            if (push() != 1) return false;
        }
        return true;
    });
    ASSERT_TRUE(PollUntil([&] {
        const StreamView now = stream();
        return now.push_wait_us >= kHeldUs && now.writer_wait_us >= kHeldUs;
    })) << "a push waits for room and the writer for the other stream";
    const StreamView full = stream();
    EXPECT_EQ(full.fill, held.limit + 1);
    EXPECT_EQ(full.highest, held.limit + 1);

    encoder_->Stop();
    EXPECT_TRUE(pushes.get()) << "the waiting push is taken, and dropped";
    ASSERT_TRUE(Done());
    EXPECT_EQ(push(), 1) << "a push after Stop is taken, and dropped";
    const auto elapsed_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();

    const VtEncodeStatistics s = Read();
    const StreamView end = View(s, held.audio);
    EXPECT_EQ(end.pushed, (held.limit + 4) * held.unit);
    EXPECT_EQ(end.sent, held.unit);
    EXPECT_EQ(end.dropped, (held.limit + 3) * held.unit) << "queued, waiting, and after the end";
    EXPECT_EQ(end.refused, 0);
    EXPECT_EQ(end.fill, 0u);
    EXPECT_EQ(end.highest, held.limit + 1);
    // Seen at 30 ms at least while they went on; a reading in the moment a
    // wait ends may fall short, never over.
    EXPECT_GE(end.push_wait_us, kHeldUs);
    EXPECT_GE(end.writer_wait_us, kHeldUs);
    EXPECT_LE(end.push_wait_us, elapsed_us);
    EXPECT_LE(end.writer_wait_us, elapsed_us);
    const StreamView other = View(s, !held.audio);
    EXPECT_EQ(other.pushed + other.writer_wait_us + other.push_wait_us, 0) << "the other stream had nothing";
    fakesdk::ExpectEveryPushAccountedFor(*encoder_);
}

INSTANTIATE_TEST_SUITE_P(Streams, StopDrops,
                         testing::Values(HeldStream{"Video", false, feed::kVideoQueueLimit, 1},
                                         HeldStream{"Audio", true, feed::kAudioQueueLimit, kBlockBytes}),
                         [](const testing::TestParamInfo<HeldStream>& info) { return std::string(info.param.name); });

// A host thread reads while both streams are pushed from their own threads:
// the counts only grow and never say more was sent than pushed.
TEST_F(StatisticsTest, ReadsFromAnotherThreadMidEncodeSeeCountsOnlyGrow) {
    FakeSdkSetEncodeDelayMs(1);
    ASSERT_EQ(encoder_->Encode(1, nullptr), 1);
    std::atomic<int> streams_pushed{0};
    std::thread video([&] {
        for (int i = 0; i < 60; ++i) EXPECT_EQ(PushFrame(), 1);
        encoder_->FlushVideo();
        ++streams_pushed;
    });
    std::thread audio([&] {
        for (int i = 0; i < 100; ++i) EXPECT_EQ(PushBlock(), 1);
        encoder_->FlushAudio();
        ++streams_pushed;
    });
    VtEncodeStatistics last{};
    int reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((streams_pushed < 2 || encoder_->DetectEncodeDone() == 0) && std::chrono::steady_clock::now() < deadline) {
        const VtEncodeStatistics now = Read();
        ++reads;
        EXPECT_GE(now.video_frames_pushed, last.video_frames_pushed);
        EXPECT_GE(now.video_frames_sent, last.video_frames_sent);
        EXPECT_GE(now.audio_bytes_sent, last.audio_bytes_sent);
        EXPECT_GE(now.video_media_time_us, last.video_media_time_us);
        EXPECT_GE(now.video_rate_span_us, last.video_rate_span_us);
        EXPECT_LE(now.video_frames_sent, now.video_frames_pushed);
        EXPECT_LE(now.audio_bytes_sent, now.audio_bytes_pushed);
        EXPECT_LE(now.video_queue_fill, now.video_queue_highest_fill);
        EXPECT_LE(now.video_queue_highest_fill, feed::kVideoQueueLimit + 1);
        EXPECT_LE(now.audio_queue_highest_fill, feed::kAudioQueueLimit + 1);
        last = now;
        if (::testing::Test::HasFailure()) break;
    }
    video.join();
    audio.join();
    ASSERT_TRUE(Done());
    EXPECT_GT(reads, 0);
    const VtEncodeStatistics s = Read();
    EXPECT_EQ(s.video_frames_sent, 60);
    EXPECT_EQ(s.audio_bytes_sent, 100 * kBlockBytes);
    EXPECT_EQ(s.video_media_time_us, 60 * 40000) << "60 frames at 25 a second";
    fakesdk::ExpectEveryPushAccountedFor(*encoder_);
}

}  // namespace
