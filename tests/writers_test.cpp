/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The writer threads against in-process SDK stand-ins: time lines, pacing,
// the end of the stream, failures and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "feed/packet_queue.h"
#include "sdk/sample_event_sink.h"
#include "support/fake_sdk_objects.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

// Runs the encoder's real writer threads with fake SDK objects placed in its private fields. Tests
// push pictures and sound through the public calls into process-wide queues; the writers take them
// out, stamp them and hand them to pins that record what they get. Rates, bounds and planned
// failures are set before Start, which fills the fields and then starts the threads. After the
// flushes, the video pin's end-of-stream sample makes the event sink report the end, and
// DetectEncodeDone turns to 1. Sample times are in milliseconds, the encoder's time stamps in
// microseconds.
constexpr unsigned int kWidth = 8;
constexpr unsigned int kHeight = 4;
// 8 pixels of 4 bytes make 32 bytes a row, so a picture has 4 * 32 = 128 bytes.
constexpr unsigned int kStride = kWidth * 4;

class WriterTest : public testing::Test {
protected:
    void SetUp() override {
        // The queues outlive each encoder, so packets left by an earlier test would otherwise be
        // written in this one.
        g_audio_queue->RemoveAll();
        g_video_queue->RemoveAll();
        fake::Pin::Overlapped() = false;
        fake::EventSource::unsubscribed = 0;
        // Counted before the encoder exists, so that a test can destroy the encoder and expect
        // this number again.
        live_before_ = fake::LiveObjects();
        encoder_ = std::make_unique<CVantrope>();
        in_ = std::make_unique<CVantropeInternals>(*encoder_);
    }
    void TearDown() override {
        // The order matters: the internals refer to the encoder and go first, and the encoder's
        // destructor waits for its writers, so no thread uses the pins or queues when those are
        // cleared.
        in_.reset();
        encoder_.reset();
        ReleasePins();
        g_audio_queue->RemoveAll();
        g_video_queue->RemoveAll();
    }

    // Places the stand-ins in the encoder's fields and starts the writers.
    void Start(bool audio) {
        in_->has_audio() = audio ? 1 : 0;
        in_->has_video() = 1;
        // The encoder takes over the reference that comes with the new object and releases it at
        // its end; the tests that compare live objects depend on this.
        in_->allocator() = new fake::Allocator(plan_);
        // The test keeps its own reference on the pins to read them after the encode.
        video_pin_ = new fake::Pin("VideoPin", plan_);
        video_pin_->AddRef();
        in_->video_pin() = video_pin_;
        if (audio) {
            audio_pin_ = new fake::Pin("AudioPin", plan_);
            audio_pin_->AddRef();
            in_->audio_pin() = audio_pin_;
        }
        in_->job() = new fake::Job;
        sink_ = new CSampleEventSink;
        sink_->AddRef();
        in_->event_sink() = sink_;
        // Marks the sink as subscribed, so that the end of the encode has a subscription to undo;
        // the video-only test counts exactly one.
        in_->event_sink_subscribed() = 1;
        // The job reports the end of encoding once the video stream has ended.
        video_pin_->OnEndOfStream([](void* sink) { static_cast<CSampleEventSink*>(sink)->OnEvent(1, 0, 0, 0); }, sink_);
        // The threads start last because they work with the fields set above. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_GE(in_->StartWriters(), 0);
    }

    // Gives up the test's own references. Clearing the pointers lets a test call this before
    // TearDown does, without releasing a pin twice.
    void ReleasePins() {
        for (fake::Pin** pin : {&video_pin_, &audio_pin_}) {
            if (*pin != nullptr) {
                (*pin)->Release();
                *pin = nullptr;
            }
        }
    }

    // Every byte of picture i is i, so a checksum tells the pictures of one call apart. The
    // numbering begins at 0 again with each call.
    void PushFrames(int count) {
        for (int i = 0; i < count; ++i) {
            std::vector<unsigned char> frame(kHeight * kStride, static_cast<unsigned char>(i));
            ASSERT_EQ(encoder_->PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 1);
        }
    }
    // Two channels at 44100 Hz with two bytes a sample are 176400 bytes a second, so 17640 bytes
    // last 100 ms.
    void PushAudio(int bytes) {
        std::vector<unsigned char> blockbytes(bytes, 3);
        ASSERT_EQ(encoder_->PushAudioData(blockbytes.data(), bytes, 2, 44100), 1);
    }
    void WaitDone() {
        ASSERT_TRUE(PollUntil([&] { return encoder_->DetectEncodeDone() == 1; }));
    }
    // Waits for this exact value in microseconds. Use it only where the writer comes to rest, such
    // as at the last queued picture, since a value passed between two polls is missed.
    bool WaitVideoPts(long long pts) {
        return PollUntil([&] { return encoder_->GetEncodedTimeStamp() == pts; });
    }
    static std::vector<std::pair<std::int64_t, std::int64_t>> Times(const std::vector<fake::RecordedSample>& s) {
        std::vector<std::pair<std::int64_t, std::int64_t>> times;
        for (const auto& sample : s) {
            times.emplace_back(sample.start_ms, sample.end_ms);
        }
        return times;
    }
    using Times_t = std::vector<std::pair<std::int64_t, std::int64_t>>;

    fake::FailurePlan plan_;
    std::unique_ptr<CVantrope> encoder_;
    std::unique_ptr<CVantropeInternals> in_;
    // References held by the test itself; the audio pin stays null in a video-only encode.
    fake::Pin* video_pin_ = nullptr;
    fake::Pin* audio_pin_ = nullptr;
    CSampleEventSink* sink_ = nullptr;
    int live_before_ = 0;
};

TEST_F(WriterTest, VideoOnlyStampsFramesAndEndsWithOneEndOfStreamSample) {
    TraceRecorder traces;
    Start(false);
    PushFrames(3);
    encoder_->FlushVideo();
    WaitDone();
    // The default rate gives each picture 40 ms. The fourth sample is the end of the stream, which
    // begins where the last picture ended and lasts 50 ms.
    EXPECT_EQ(Times(video_pin_->Samples()), (Times_t{{0, 40}, {40, 80}, {80, 120}, {120, 170}}));
    EXPECT_EQ(video_pin_->Samples().back().flags, 4u);
    EXPECT_EQ(video_pin_->Samples().back().size, 0u);
    EXPECT_EQ(video_pin_->Samples()[1].checksum,
              fake::Checksum(std::vector<unsigned char>(kHeight * kStride, 1).data(), kHeight * kStride))
        << "each frame is handed over unchanged";
    // The end-of-stream sample does not move the time stamp: it stays at 120 ms and does not go to
    // 170.
    EXPECT_EQ(encoder_->GetEncodedTimeStamp(), 120000);
    for (const char* text :
         {"ThreadWriteVideoPacket IN", "ThreadWriteVideoPacket m_pts_video_last:40000",
          "ThreadWriteVideoPacket m_pts_video_last:120000", "ThreadWriteVideoPacket OUT", "DetectEncodeDone OK"}) {
        EXPECT_TRUE(traces.Contains(text)) << text;
    }
    EXPECT_EQ(fake::EventSource::unsubscribed, 1);
    EXPECT_FALSE(fake::Pin::Overlapped());
}

TEST_F(WriterTest, ThirtyFramesAtThirtyPerSecondLastExactlyOneSecond) {
    in_->video_fps() = 30.0f;
    Start(false);
    PushFrames(30);
    encoder_->FlushVideo();
    WaitDone();
    const auto samples = video_pin_->Samples();
    ASSERT_EQ(samples.size(), 31u);
    for (size_t i = 0; i < 30; ++i) {
        // Times come from the picture's number, not from adding a rounded length: the first
        // pictures end at 33, 66 and 100 ms. Adding 33 ms thirty times would end at 990 instead of
        // 1000.
        EXPECT_EQ(samples[i].start_ms, static_cast<std::int64_t>(i * 1000 / 30)) << i;
        EXPECT_EQ(samples[i].end_ms, static_cast<std::int64_t>((i + 1) * 1000 / 30)) << i;
    }
    EXPECT_EQ(encoder_->GetEncodedTimeStamp(), 1000000);
}

TEST_F(WriterTest, ARateChangeGoesOnFromTheLastEndTime) {
    Start(false);
    PushFrames(3);
    // All three pictures must be stamped before the rate changes, or those still queued could get
    // the new length of 100 ms.
    ASSERT_TRUE(WaitVideoPts(120000));
    encoder_->SetVideoFps(10.0f);
    PushFrames(1);
    // Likewise the 10 per second picture has to be out before the next call, so that the last one
    // shows which rate is in force after the zero.
    ASSERT_TRUE(WaitVideoPts(220000));
    encoder_->SetVideoFps(0.0f);  // unusable: the rate in force stays
    PushFrames(1);
    encoder_->FlushVideo();
    WaitDone();
    EXPECT_EQ(Times(video_pin_->Samples()),
              (Times_t{{0, 40}, {40, 80}, {80, 120}, {120, 220}, {220, 320}, {320, 370}}));
}

TEST_F(WriterTest, AudioBlocksKeepTheExactByteTimeLine) {
    in_->quiet_stream_bound_ms() = 0;  // no video comes: audio is not held back
    Start(true);
    // 4096 bytes are 23.2 ms: ten of them end at 232 ms, not 230.
    for (int i = 0; i < 10; ++i) {
        PushAudio(4096);
    }
    PushAudio(176);  // under a millisecond on its own, yet it moves the time line on
    // 40960 + 176 = 41136 bytes are sent so far, which is 233.2 ms and is stamped 233. This block
    // fills up the full second of 176400 bytes, so the line ends at exactly 1000 ms.
    PushAudio(176400 - 41136);
    encoder_->FlushAudio();
    // The count rests at 12 while video is open, because audio's end-of-stream sample comes only
    // after the video flush below.
    ASSERT_TRUE(PollUntil([&] { return audio_pin_->Count() == 12; }));
    const auto samples = audio_pin_->Samples();
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].start_ms, samples[i - 1].end_ms) << "contiguous at " << i;
    }
    EXPECT_EQ(samples[9].end_ms, 232);
    EXPECT_EQ(samples[10].end_ms, 233);
    EXPECT_EQ(samples[11].end_ms, 1000);
    EXPECT_EQ(Read(in_->pts_audio_last()), 1000000);
    encoder_->FlushVideo();
    WaitDone();
    EXPECT_EQ(Times({audio_pin_->Samples().back()}), (Times_t{{1000, 1050}}));
    EXPECT_EQ(audio_pin_->Samples().back().flags, 4u);
}

TEST_F(WriterTest, WithAudioOnTheWritersTakeTurnsAndNeverHandOverAtOnce) {
    TraceRecorder traces;
    // An hour, far beyond the run of the test, so a waiting writer can be released only by the
    // other stream.
    in_->quiet_stream_bound_ms() = 3600000;  // one sample of pacing only, no quiet stream
    Start(true);
    // Video first: its first frame goes out and it waits for audio; audio
    // runs ahead of the 40 ms of video and waits for it.
    PushFrames(1);
    ASSERT_TRUE(WaitVideoPts(40000));
    PushAudio(17640);  // 100 ms
    ASSERT_TRUE(PollUntil(
        [&] { return traces.Contains("ThreadWriteAudioPacket ansy m_pts_audio_last:100000 m_pts_video_last:40000"); }));
    // This block stays queued, since audio stands at 100 ms and video at 40. The three pictures
    // let it go once video has passed 100 ms.
    PushAudio(17640);
    PushFrames(3);  // video 160 ms, audio 200 ms
    ASSERT_TRUE(
        PollUntil([&] { return Read(in_->pts_audio_last()) == 200000 && encoder_->GetEncodedTimeStamp() == 160000; }));
    // Video sends 160-200 and 200-240, then waits for audio: the third frame stays queued.
    PushFrames(3);
    ASSERT_TRUE(PollUntil([&] { return encoder_->GetEncodedTimeStamp() == 240000 && g_video_queue->Count() == 1; }));
    // Audio goes from 200 to 300 ms and so passes video's 240, which releases the queued picture
    // that ends at 280.
    PushAudio(17640);
    ASSERT_TRUE(PollUntil([&] { return encoder_->GetEncodedTimeStamp() == 280000; }));
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    WaitDone();
    // The pins note when both are inside a hand-over at the same time; pacing alone would not rule
    // that out.
    EXPECT_FALSE(fake::Pin::Overlapped());
    EXPECT_TRUE(traces.Contains("ThreadWriteAudioPacket OUT"));
}

TEST_F(WriterTest, AudioWaitsForVideoFromTheFirstBlockOn) {
    TraceRecorder traces;
    in_->quiet_stream_bound_ms() = 3600000;  // video is late, not quiet
    Start(true);
    for (int i = 0; i < 5; ++i) {
        PushAudio(17640);  // 100 ms each
    }
    // Both streams begin at 0, so the first block may go out; at 100 ms against 0 audio then has
    // to hold.
    ASSERT_TRUE(PollUntil(
        [&] { return traces.Contains("ThreadWriteAudioPacket ansy m_pts_audio_last:100000 m_pts_video_last:0"); }));
    EXPECT_EQ(audio_pin_->Count(), 1u) << "no video frame yet: audio holds after its first block";
    PushFrames(3);  // video reaches 120 ms, audio goes on to 200 ms and holds again
    ASSERT_TRUE(
        PollUntil([&] { return encoder_->GetEncodedTimeStamp() == 120000 && Read(in_->pts_audio_last()) == 200000; }));
    EXPECT_EQ(audio_pin_->Count(), 2u);
    EXPECT_EQ(g_audio_queue->Count(), 3u);
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    WaitDone();
    // The flushes lift the pacing: two blocks were out, three were queued, and the end-of-stream
    // sample makes six.
    EXPECT_EQ(audio_pin_->Count(), 6u);
}

TEST_F(WriterTest, AQuietStreamHoldsTheOtherBackForABoundedTimeOnly) {
    TraceRecorder traces;
    // Short enough for the test to run through the bound and see audio go on without video.
    in_->quiet_stream_bound_ms() = 50;
    Start(true);
    PushFrames(1);
    // Video goes quiet at 40 ms while 80 audio blocks come: once the audio
    // queue has been full for the bound, audio sends on and no push waits for good.
    std::thread pusher([&] {
        // A push waits while the queue is full, so the join returns only after the writer has
        // taken enough blocks to fit all 80.
        for (int i = 0; i < 80; ++i) PushAudio(17640);
    });
    pusher.join();
    ASSERT_TRUE(PollUntil([&] { return audio_pin_->Count() == 80; }));
    // The trace marks the change to sending on and is not repeated for each of the many blocks
    // that follow.
    EXPECT_EQ(traces.CountOf("ThreadWriteAudioPacket video quiet, sending on m_pts_video_last:40000"), 1u);
    // Video's time stamp moves again: the one sample of pacing is back (the
    // audio writer holds at 8000 ms, or at 8100 ms if it had already paced
    // its last block when video moved).
    PushFrames(1);
    ASSERT_TRUE(WaitVideoPts(80000));
    PushAudio(17640);
    const std::string suffix = " m_pts_video_last:80000";
    ASSERT_TRUE(PollUntil([&] {
        for (const std::string& text : traces.Texts()) {
            // The audio time in the middle may be 8000000 or 8100000, so only the beginning and
            // the end of the text are compared. The size check keeps the subtraction from wrapping
            // below zero.
            if (text.rfind("ThreadWriteAudioPacket ansy", 0) == 0 && text.size() > suffix.size() &&
                text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return true;
            }
        }
        return false;
    }));
    // The new block is either still held or already sent, depending on when video moved, so both
    // 80 and 81 are right.
    EXPECT_LE(audio_pin_->Count(), 81u);
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    WaitDone();
}

TEST_F(WriterTest, FlushBeforeStartStillWaitsForTheAudioWriter) {
    // Both streams end at once; the audio end-of-stream sample still follows
    // the audio writer's end, whatever thread runs first.
    for (int round = 0; round < 10; ++round) {
        // Each round needs a fresh encoder and empty queues. The first call repeats what the
        // framework has already done, and the framework's last TearDown finds only null pointers,
        // which it passes over.
        SetUp();
        TraceRecorder traces;
        // Both ends are announced before any writer exists, so the encoder has to keep them until
        // the threads start.
        encoder_->FlushVideo();
        encoder_->FlushAudio();
        Start(true);
        WaitDone();
        ASSERT_EQ(audio_pin_->Count(), 1u);
        ASSERT_EQ(video_pin_->Count(), 1u);
        const auto texts = traces.Texts();
        const auto audio_out = std::find(texts.begin(), texts.end(), "ThreadWriteAudioPacket OUT");
        const auto video_out = std::find(texts.begin(), texts.end(), "ThreadWriteVideoPacket OUT");
        // The iterators compare by place in the recorded order. If the audio text is missing, its
        // iterator is the end and the check fails.
        ASSERT_TRUE(audio_out < video_out);
        TearDown();
    }
}

TEST_F(WriterTest, StopLeavesQueuedFramesAndEndsNormally) {
    TraceRecorder traces;
    in_->has_audio() = 0;
    const unsigned char byte = 0;
    // Goes straight into the queue as single bytes instead of whole pictures, since none of them
    // may reach the pin.
    for (int i = 0; i < 5; ++i) {
        g_video_queue->Append(CreatePacket(&byte, 1));
    }
    // Stopping before the start leaves no moment in which the writer could take a packet, so the
    // count of 5 below is exact.
    encoder_->Stop();
    Start(false);
    WaitDone();
    EXPECT_EQ(video_pin_->Count(), 1u) << "only the end-of-stream sample";
    EXPECT_EQ(g_video_queue->Count(), 5u);
    EXPECT_TRUE(traces.Contains("ThreadWriteVideoPacket OUT"));
}

// Names the fake call that fails and which of its occurrences. A row pushes one picture or one
// audio block, so occurrence 1 is that sample and 2 the end-of-stream sample after it. SetFlags is
// the exception: its first call already belongs to the end.
struct WriterFailure {
    const char* name;
    bool audio;
    const char* operation;
    int occurrence;
    unsigned int code;
    const char* trace;  // or empty
};

class WriterFailures : public WriterTest, public testing::WithParamInterface<WriterFailure> {};

TEST_P(WriterFailures, StopTheEncodeWithTheirCodeAndGiveEverythingUp) {
    const WriterFailure& c = GetParam();
    TraceRecorder traces;
    // Planned before Start, because the writers may make their first calls at once.
    plan_.Fail(c.operation, c.occurrence, -7);
    Start(c.audio);
    if (c.audio) {
        PushAudio(4096);
        // Waits until the block has failed or has reached the pin. In the end-of-stream rows it
        // must be through first, so that occurrence 2 falls on the audio stream's end.
        ASSERT_TRUE(PollUntil([&] { return Read(in_->running()) == 0 || audio_pin_->Count() == 1; }));
    } else {
        PushFrames(1);
    }
    encoder_->FlushVideo();
    encoder_->FlushAudio();
    WaitDone();
    EXPECT_EQ(encoder_->GetLastError(), c.code);
    EXPECT_EQ(Read(in_->running()), 0);
    if (*c.trace != 0) {
        EXPECT_TRUE(traces.Contains(c.trace));
    }
    EXPECT_FALSE(traces.Contains("ThreadWriteVideoPacket OUT"));
    EXPECT_FALSE(traces.Contains("Shutdown......in")) << "the writers leave the teardown to the encoder";
    const std::vector<unsigned char> frame(kHeight * kStride);
    // After a failure the encoder refuses pictures, so a producer learns from the return value
    // that the encode is over.
    EXPECT_EQ(encoder_->PushVideoRGBData(kWidth, kHeight, kStride, frame.data()), 0);

    // Destroying the object waits for both writers and gives up every reference.
    encoder_.reset();
    // The test's own pin references count as live objects, so they have to go before the
    // comparison.
    ReleasePins();
    EXPECT_EQ(fake::LiveObjects(), live_before_);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterFailures,
    testing::Values(
        WriterFailure{"VideoSampleGet", false, "Allocator.GetSample", 1, 0x5a0b003, "ThreadWriteVideoPacket out 1"},
        WriterFailure{"VideoSampleTime", false, "Sample.SetTime", 1, 0x5b0b003, "ThreadWriteVideoPacket out 2"},
        WriterFailure{"VideoSampleRefused", false, "VideoPin.EncodeSample", 1, 0x5beb003,
                      "ThreadWriteVideoPacket out 3"},
        WriterFailure{"VideoEosGet", false, "Allocator.GetSample", 2, 0x60fb003, ""},
        WriterFailure{"VideoEosFlags", false, "Sample.SetFlags", 1, 0x61ab003, ""},
        WriterFailure{"VideoEosTime", false, "Sample.SetTime", 2, 0x622b003, ""},
        WriterFailure{"VideoEosRefused", false, "VideoPin.EncodeSample", 2, 0x62bb003, ""},
        WriterFailure{"AudioSampleGet", true, "Allocator.GetSample", 1, 0x668b003, ""},
        WriterFailure{"AudioSampleTime", true, "Sample.SetTime", 1, 0x677b003, ""},
        WriterFailure{"AudioSampleRefused", true, "AudioPin.EncodeSample", 1, 0x682b003, ""},
        WriterFailure{"AudioEosGet", true, "Allocator.GetSample", 2, 0x5efb003, ""},
        WriterFailure{"AudioEosTime", true, "Sample.SetTime", 2, 0x5fbb003, ""},
        WriterFailure{"AudioEosRefused", true, "AudioPin.EncodeSample", 2, 0x604b003, ""}),
    [](const testing::TestParamInfo<WriterFailure>& info) { return std::string(info.param.name); });

TEST_F(WriterTest, DestroyingTheObjectMidEncodeEndsTheStreamAndReleasesAll) {
    TraceRecorder traces;
    Start(true);
    PushFrames(2);
    PushAudio(4096);
    // Nothing was flushed or stopped, so the destructor itself has to end both streams. The OUT
    // traces show that the writers left by their normal way, even where one was waiting for the
    // other.
    encoder_.reset();
    ReleasePins();
    EXPECT_TRUE(traces.Contains("ThreadWriteVideoPacket OUT"));
    EXPECT_TRUE(traces.Contains("ThreadWriteAudioPacket OUT"));
    EXPECT_EQ(fake::LiveObjects(), live_before_);
}

}  // namespace
