/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Destroying an encoder object while other threads are inside it, against
// the recording test SDK holding the writer's sample back so that the
// queues stay full and the destruction cannot end early: a push waiting for
// room (or a wait for room in the video queue) is woken and returns 0,
// pushes coming in meanwhile return 0, and
// nothing is freed before every call of another thread has left. The
// sanitizer stage runs these too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "feed/queue_limits.h"
#include "support/fake_sdk_test_support.h"
#include "support/poll.h"
#include "support/trace_recorder.h"
#include "vantropeu.h"
#include "vantropeu_c.h"

namespace {

constexpr unsigned int kWidth = 16;
constexpr unsigned int kHeight = 8;
constexpr unsigned int kStride = kWidth * 4;
constexpr int kBlockBytes = 4096;
constexpr auto kDeadline = std::chrono::seconds(20);

// A frame or a block: either push reads from the start.
const std::vector<unsigned char>& Media() {
    static_assert(kBlockBytes >= kHeight * kStride);
    static const std::vector<unsigned char> bytes(kBlockBytes, 0x5A);
    return bytes;
}

// One encoder object of the test SDK's, through the class or the C
// interface. Threads are handed copies, so that none reads what another
// changes.
struct Handle {
    VtEncoder* c = nullptr;
    CVantrope* cpp = nullptr;

    int Encode() const { return c != nullptr ? VantropeEncode(c, 1, nullptr) : cpp->Encode(1, nullptr); }
    int Push(bool audio) const {
        if (audio) {
            return c != nullptr ? VantropePushAudioData(c, Media().data(), kBlockBytes, 2, 44100)
                                : cpp->PushAudioData(Media().data(), kBlockBytes, 2, 44100);
        }
        return c != nullptr ? VantropePushVideoRGBData(c, kWidth, kHeight, kStride, Media().data())
                            : cpp->PushVideoRGBData(kWidth, kHeight, kStride, Media().data());
    }
    int WaitForVideoRoom(unsigned int frames) const {
        constexpr unsigned int kLongerThanTheTest = 60 * 1000;
        return c != nullptr ? VantropeWaitForVideoRoom(c, frames, kLongerThanTheTest, nullptr)
                            : cpp->WaitForVideoRoom(frames, kLongerThanTheTest, nullptr);
    }
    VtEncodeStatistics Statistics() const {
        VtEncodeStatistics statistics{};
        statistics.size = sizeof statistics;
        if (c != nullptr) {
            VantropeGetStatistics(c, &statistics);
        } else {
            cpp->GetStatistics(&statistics);
        }
        return statistics;
    }
    void Destroy() const {
        VantropeDestroy(c);
        delete cpp;
    }
};

// Owns the object until a Destroyer takes it.
class Host {
public:
    explicit Host(bool through_c) {
        if (through_c) {
            handle_.c = VantropeCreate();
            VantropeSetOutputPath(handle_.c, Wide("out.rm").c_str());
            VantropeSetVideoSize(handle_.c, kWidth, kHeight);
        } else {
            handle_.cpp = new CVantrope;
            handle_.cpp->SetOutputPath(Wide("out.rm").c_str());
            handle_.cpp->SetVideoSize(kWidth, kHeight);
        }
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() { handle_.Destroy(); }
    const Handle& Object() const { return handle_; }
    Handle Give() {
        const Handle handle = handle_;
        handle_ = Handle{};
        return handle;
    }

private:
    Handle handle_;
};

// Destroys the host's object from a thread of its own. However the test
// leaves, the test SDK lets the held sample go, so that the destruction,
// which waits for the writers, ends, and the thread is joined.
class Destroyer {
public:
    explicit Destroyer(Host& host) : thread_([handle = host.Give()] { handle.Destroy(); }) {}
    Destroyer(const Destroyer&) = delete;
    Destroyer& operator=(const Destroyer&) = delete;
    ~Destroyer() { Finish(); }
    void Finish() {
        FakeSdkHoldSamples(0);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

class DestructionTest : public testing::Test {
protected:
    void SetUp() override {
        FakeSdkReset();
        fakesdk::EmptyQueues();
    }
    void TearDown() override {
        FakeSdkReset();
        fakesdk::EmptyQueues();
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0) << "the destruction gave every SDK object up";
        EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    }
};

struct WaitingPush {
    const char* name;
    bool audio;
    std::uint32_t limit;  // a push waits while its queue holds more
    bool through_c;       // VantropeDestroy, else the destructor
};

void PrintTo(const WaitingPush& c, std::ostream* out) { *out << c.name; }

class WaitingPushes : public DestructionTest, public testing::WithParamInterface<WaitingPush> {};

TEST_P(WaitingPushes, AreWokenAndReturnZeroBeforeTheObjectIsFreed) {
    const WaitingPush& c = GetParam();
    Host host(c.through_c);
    const Handle encoder = host.Object();
    ASSERT_EQ(encoder.Encode(), 1);
    FakeSdkHoldSamples(1);
    ASSERT_EQ(encoder.Push(c.audio), 1);
    ASSERT_TRUE(PollUntil([] { return FakeSdkHeldSamples() == 1; }, kDeadline))
        << "the writer is held inside the SDK with the first packet";
    for (std::uint32_t i = 0; i <= c.limit; ++i) {
        ASSERT_EQ(encoder.Push(c.audio), 1) << "the queue fills to one over its limit";
    }
    std::future<int> waiting = std::async(std::launch::async, [encoder, &c] { return encoder.Push(c.audio); });
    ASSERT_TRUE(PollUntil(
        [&] {
            const VtEncodeStatistics s = encoder.Statistics();
            return (c.audio ? s.audio_push_wait_us : s.video_push_wait_us) > 0;
        },
        kDeadline))
        << "the next push waits for room";

    Destroyer destroyer(host);
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready)
        << "the destruction wakes the push while the writer is still held";
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(FakeSdkHeldSamples(), 1) << "the destruction waits for the writer it stops";
    destroyer.Finish();
}

INSTANTIATE_TEST_SUITE_P(Streams, WaitingPushes,
                         testing::Values(WaitingPush{"VideoByTheDestructor", false, feed::kVideoQueueLimit, false},
                                         WaitingPush{"AudioByTheDestructor", true, feed::kAudioQueueLimit, false},
                                         WaitingPush{"VideoByVantropeDestroy", false, feed::kVideoQueueLimit, true},
                                         WaitingPush{"AudioByVantropeDestroy", true, feed::kAudioQueueLimit, true}),
                         [](const testing::TestParamInfo<WaitingPush>& info) { return std::string(info.param.name); });

// A host waiting for room in the video queue, held full by the writer held
// inside the SDK, is woken by the destruction and told that no picture will
// be taken, before the object is freed.
TEST_F(DestructionTest, AWaitForVideoRoomIsWokenAndReturnsZero) {
    for (const bool through_c : {false, true}) {
        SCOPED_TRACE(through_c ? "VantropeDestroy" : "the destructor");
        FakeSdkReset();
        fakesdk::EmptyQueues();
        Host host(through_c);
        const Handle encoder = host.Object();
        ASSERT_EQ(encoder.Encode(), 1);
        FakeSdkHoldSamples(1);
        ASSERT_EQ(encoder.Push(false), 1);
        ASSERT_TRUE(PollUntil([] { return FakeSdkHeldSamples() == 1; }, kDeadline));
        ASSERT_EQ(encoder.Push(false), 1);
        std::future<int> waiting = std::async(std::launch::async, [encoder] { return encoder.WaitForVideoRoom(1); });
        Destroyer destroyer(host);
        ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready)
            << "the destruction wakes the wait while the writer is still held";
        EXPECT_EQ(waiting.get(), 0);
        destroyer.Finish();
    }
}

// A capture thread that pushes as fast as it can, and a host thread that
// reads the statistics, while the destruction begins at another moment in
// each round: early (the first push may come in after it began), while the
// queue fills, and once it is full. Every push after the destruction began
// returns 0, so each thread ends by itself; the destruction waits for both.
TEST_F(DestructionTest, PushesAndReadsComingInMeanwhileReturnAndAreWaitedFor) {
    const std::uint32_t kTakenBeforeDestruction[] = {0, 1, 2, 8, 20, 35, 50, feed::kAudioQueueLimit + 2};
    for (const std::uint32_t before : kTakenBeforeDestruction) {
        SCOPED_TRACE("pushes taken before the destruction began: " + std::to_string(before));
        FakeSdkReset();
        fakesdk::EmptyQueues();
        Host host(false);
        const Handle encoder = host.Object();
        ASSERT_EQ(encoder.Encode(), 1);
        FakeSdkHoldSamples(1);
        std::atomic<std::uint32_t> taken{0};
        std::atomic<bool> refused{false};
        std::atomic<bool> reads_start{false};
        std::future<void> pusher = std::async(std::launch::async, [encoder, &taken, &refused] {
            while (encoder.Push(true) == 1) ++taken;
            refused = true;
        });
        std::future<void> reader = std::async(std::launch::async, [encoder, &refused, &reads_start] {
            reads_start = true;
            while (!refused) {
                const VtEncodeStatistics s = encoder.Statistics();
                EXPECT_LE(s.audio_bytes_sent, s.audio_bytes_pushed);
            }
        });
        ASSERT_TRUE(PollUntil([&] { return taken >= before && reads_start; }, kDeadline));
        Destroyer destroyer(host);
        ASSERT_EQ(pusher.wait_for(kDeadline), std::future_status::ready) << "a push returned 0";
        ASSERT_EQ(reader.wait_for(kDeadline), std::future_status::ready);
        EXPECT_LE(taken.load(), feed::kAudioQueueLimit + 2) << "one held, the queue full, none beyond";
        destroyer.Finish();
        EXPECT_LE(FakeSdkSampleCount(FAKESDK_AUDIO_PIN), static_cast<int>(taken.load()) + 1)
            << "the SDK got no more than what was taken, and the end of stream";
    }
}

}  // namespace
