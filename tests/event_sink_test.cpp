// CSampleEventSink on its own, and the job's events reaching it
// from the recording test SDK's threads.
#include <gtest/gtest.h>

#include <thread>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "producer_sdk.h"
#include "sdk/sample_event_sink.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

namespace {

const char* const kFinishedTrace = "CSampleEventSink......<><><><<><>eEventEncodingFinished";

TEST(EventSink, AddRefOnAFreshSinkReturnsOneAndReleaseCounts) {
    auto* sink = new CSampleEventSink;
    EXPECT_EQ(sink->AddRef(), 1u);
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->AddRef(), 3u);
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u) << "deletes itself (AddressSanitizer sees any leak or double free)";
}

TEST(EventSink, QueryInterfaceWithANullOutReference) {
    auto* sink = new CSampleEventSink;
    sink->AddRef();
    EXPECT_EQ(sink->QueryInterface(&producer::IJobEventSink::kIid, nullptr), static_cast<producer::Status>(0x80004003u));
    EXPECT_EQ(sink->QueryInterface(&producer::IBase::kIid, nullptr), static_cast<producer::Status>(0x80004003u));
    EXPECT_EQ(sink->AddRef(), 2u) << "the count is unchanged";
    sink->Release();
    EXPECT_EQ(sink->Release(), 0u);
}

TEST(EventSink, QueryInterfaceForTheBaseInterfaceIsRefused) {
    auto* sink = new CSampleEventSink;
    sink->AddRef();
    void* out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5a5a));
    EXPECT_EQ(sink->QueryInterface(&producer::IBase::kIid, &out), static_cast<producer::Status>(0x80004005u));
    EXPECT_EQ(out, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5a5a))) << "left unwritten";
    EXPECT_EQ(sink->QueryInterface(&producer::IInputPin::kIid, &out), static_cast<producer::Status>(0x80004005u));
    EXPECT_EQ(sink->AddRef(), 2u);
    sink->Release();
    EXPECT_EQ(sink->Release(), 0u);
}

TEST(EventSink, QueryInterfaceForTheSinkRaisesTheCount) {
    auto* sink = new CSampleEventSink;
    sink->AddRef();
    void* out = nullptr;
    EXPECT_EQ(sink->QueryInterface(&producer::IJobEventSink::kIid, &out), 0);
    EXPECT_EQ(out, static_cast<producer::IJobEventSink*>(sink));
    EXPECT_EQ(sink->Release(), 1u) << "QueryInterface raised the count to 2";
    EXPECT_EQ(sink->Release(), 0u);
}

TEST(EventSink, EventsSetTheirFlagOnly) {
    TraceRecorder traces;
    auto* sink = new CSampleEventSink;
    sink->AddRef();
    EXPECT_EQ(sink->OnEvent(2, 0, 0, 0), 0);
    EXPECT_EQ(sink->OnEvent(7, 1, 2, 3), 0);
    EXPECT_FALSE(sink->Started());
    EXPECT_FALSE(sink->Finished());
    EXPECT_TRUE(traces.Texts().empty());

    EXPECT_EQ(sink->OnEvent(0, 9, 9, 9), 0);
    EXPECT_TRUE(sink->Started());
    EXPECT_FALSE(sink->Finished());
    EXPECT_TRUE(traces.Texts().empty());

    EXPECT_EQ(sink->OnEvent(1, 0, 0, 0), 0);
    EXPECT_TRUE(sink->Finished());
    EXPECT_EQ(traces.Texts(), std::vector<std::string>{kFinishedTrace});

    EXPECT_EQ(sink->OnEvent(2, 0, 0, 0), 0);
    EXPECT_TRUE(sink->Started()) << "for good";
    EXPECT_TRUE(sink->Finished());
    EXPECT_EQ(sink->Release(), 0u);
}

TEST(EventSink, OnlyTheFinishedEventSetsTheFinishedFlag) {
    auto* sink = new CSampleEventSink;
    sink->AddRef();
    EXPECT_EQ(sink->OnEvent(1, 0, 0, 0), 0);
    EXPECT_TRUE(sink->Finished());
    EXPECT_FALSE(sink->Started());
    EXPECT_EQ(sink->Release(), 0u);
}

class SinkWithJob : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSdkReset();
        ASSERT_EQ(FakeSdkLiveObjects(nullptr), 0);
    }
    void TearDown() override { FakeSdkReset(); }
};

TEST_F(SinkWithJob, CreateJobSubscribesTheSink) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kCreateJob), 0);
    const int mark = FakeSdkCallCount();
    EXPECT_GE(in.CreateJob(), 0);
    EXPECT_EQ(fakesdk::Calls(mark, true),
              (std::vector<std::string>{"JobFactory.Create(EncodingJob)", "EncodingJob.GetEventSource()",
                                        "JobEventSource.Subscribe(EventSink)", "JobEventSource.Release()"}));
    ASSERT_NE(in.job(), nullptr);
    ASSERT_NE(in.event_sink(), nullptr);
    EXPECT_FALSE(in.event_sink()->Started());
    EXPECT_EQ(FakeSdkLiveObjects("JobEventSource"), 0);
    // The encoder's reference and the job's.
    EXPECT_EQ(in.event_sink()->AddRef(), 3u);
    in.event_sink()->Release();
}

TEST_F(SinkWithJob, EventsArriveFromTheSdksThreads) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kInput), 0);
    EXPECT_EQ(FakeSdkFireEvent(7), 1);
    EXPECT_FALSE(in.event_sink()->Started());
    EXPECT_EQ(FakeSdkFireEvent(0), 1);
    EXPECT_TRUE(in.event_sink()->Started());
    EXPECT_FALSE(in.event_sink()->Finished());
    EXPECT_EQ(FakeSdkFireEvent(1), 1);
    EXPECT_TRUE(in.event_sink()->Finished());
}

TEST_F(SinkWithJob, StartDeliversTheStartedEventLaterWhenAsked) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kInput), 0);
    FakeSdkSetEventDelayMs(30, -1);
    ASSERT_GE(in.job()->Start(0), 0);
    for (int i = 0; i < 500 && !in.event_sink()->Started(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(in.event_sink()->Started());
}

TEST_F(SinkWithJob, WithoutAutoEventsStartDeliversNothing) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kInput), 0);
    FakeSdkSetAutoEvents(0, 0);
    ASSERT_GE(in.job()->Start(0), 0);
    EXPECT_FALSE(in.event_sink()->Started());
    EXPECT_EQ(FakeSdkFindCall("EventSink.OnEvent", 0), -1);
}

}  // namespace
