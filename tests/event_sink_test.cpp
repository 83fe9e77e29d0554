/* SPDX-License-Identifier: LGPL-2.1-or-later */
// CSampleEventSink on its own, and the job's events reaching it
// from the recording test SDK's threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "producer_sdk.h"
#include "sdk/sample_event_sink.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

namespace {

// Compared as a whole string, so it has to stay identical to the text the sink traces.
const char* const kFinishedTrace = "CSampleEventSink......<><><><<><>eEventEncodingFinished";

// A new sink starts with a count of zero, not one. Whoever creates it must call AddRef before
// anything releases it.
TEST(EventSink, AddRefOnAFreshSinkReturnsOneAndReleaseCounts) {
    auto* sink = new CSampleEventSink;
    EXPECT_EQ(sink->AddRef(), 1u);
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->AddRef(), 3u);
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u) << "deletes itself (AddressSanitizer sees any leak or double free)";
}

// A fresh sink with the one reference its holder takes; the holder's
// Release at the end deletes it.
class HeldSink : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sink->AddRef(), 1u); }
    void TearDown() override { EXPECT_EQ(sink->Release(), 0u) << "the last reference deletes the sink"; }
    // The references held now, seen through one more AddRef and its Release.
    std::uint32_t References() {
        // The pair leaves the count as it was, and Release returns that count. It needs at least
        // one reference to be held already: from zero, the Release would delete the sink.
        sink->AddRef();
        return sink->Release();
    }

    // A plain pointer, because the sink deletes itself on its last Release and a smart pointer
    // would delete it a second time.
    CSampleEventSink* const sink = new CSampleEventSink;
};

// The sink answers its own interface only, and only into an out reference.
struct QueryCase {
    const char* name;
    const producer::Guid* iid;
    // When false, the test passes a null out pointer instead of the address of its variable.
    bool with_out;
    producer::Status status;
    bool answered;
};

class SinkQuery : public HeldSink, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(SinkQuery, AnswersItsOwnInterfaceOnly) {
    const QueryCase& c = GetParam();
    // A marker that is neither null nor the sink, so that a refused query which stores null is
    // noticed as well.
    void* const unwritten = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5a5a));
    void* out = unwritten;
    EXPECT_EQ(sink->QueryInterface(c.iid, c.with_out ? &out : nullptr), c.status);
    if (c.answered) {
        // The cast matters because the out value is an untyped pointer: it must hold the address
        // of the interface part, which need not be the address of the whole object.
        EXPECT_EQ(out, static_cast<producer::IJobEventSink*>(sink));
        EXPECT_EQ(References(), 2u) << "QueryInterface raised the count";
        // Gives back the reference that QueryInterface added. Otherwise the Release in TearDown
        // would return 1 and the sink would leak.
        sink->Release();
    } else {
        EXPECT_EQ(out, unwritten) << "left unwritten";
        EXPECT_EQ(References(), 1u) << "the count is unchanged";
    }
}

constexpr producer::Status kNullPointer = static_cast<producer::Status>(0x80004003u);
constexpr producer::Status kFail = static_cast<producer::Status>(0x80004005u);

// The base interface gives kFail with a valid out pointer but kNullPointer with a null one, so the
// null out pointer takes precedence over the unsupported identifier. A null identifier is refused
// like an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, SinkQuery,
    ::testing::Values(QueryCase{"TheSinkWithANullOut", &producer::IJobEventSink::kIid, false, kNullPointer, false},
                      QueryCase{"TheBaseWithANullOut", &producer::IBase::kIid, false, kNullPointer, false},
                      QueryCase{"TheBase", &producer::IBase::kIid, true, kFail, false},
                      QueryCase{"AnotherInterface", &producer::IInputPin::kIid, true, kFail, false},
                      QueryCase{"NoIdentifier", nullptr, true, kFail, false},
                      QueryCase{"TheSink", &producer::IJobEventSink::kIid, true, 0, true}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST_F(HeldSink, EventsSetTheirFlagOnly) {
    TraceRecorder traces;
    // Events other than 0 and 1 are accepted with a result of 0 but set no flag and leave no
    // trace.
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
    // The whole list is compared, so the finished event must trace exactly once and the started
    // event before it not at all.
    EXPECT_EQ(traces.Texts(), std::vector<std::string>{kFinishedTrace});

    EXPECT_EQ(sink->OnEvent(2, 0, 0, 0), 0);
    EXPECT_TRUE(sink->Started()) << "for good";
    EXPECT_TRUE(sink->Finished());
}

// Finished does not imply started: the two flags are independent, even when the finished event is
// the first to arrive.
TEST_F(HeldSink, OnlyTheFinishedEventSetsTheFinishedFlag) {
    EXPECT_EQ(sink->OnEvent(1, 0, 0, 0), 0);
    EXPECT_TRUE(sink->Finished());
    EXPECT_FALSE(sink->Started());
}

// The fake SDK keeps its state for the whole process, so it is reset on both sides of a test. The
// encoder is a local of the test body and is therefore already destroyed when TearDown runs.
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
    // RunSteps stops short of the step it is given, which leaves CreateJob to be called by the
    // test itself.
    ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kCreateJob), 0);
    // The number of calls so far serves as the starting index, so the list below holds only what
    // CreateJob did.
    const int mark = FakeSdkCallCount();
    EXPECT_GE(in.CreateJob(), 0);
    EXPECT_EQ(fakesdk::Calls(mark, true),
              (std::vector<std::string>{"JobFactory.Create(EncodingJob)", "EncodingJob.GetEventSource()",
                                        "JobEventSource.Subscribe(EventSink)", "JobEventSource.Release()"}));
    ASSERT_NE(in.job(), nullptr);
    ASSERT_NE(in.event_sink(), nullptr);
    EXPECT_FALSE(in.event_sink()->Started());
    // The event source is needed only for subscribing and is released at once; the subscription
    // outlives it.
    EXPECT_EQ(FakeSdkLiveObjects("JobEventSource"), 0);
    // The encoder's reference and the job's.
    EXPECT_EQ(in.event_sink()->AddRef(), 3u);
    in.event_sink()->Release();
}

TEST_F(SinkWithJob, EventsArriveFromTheSdksThreads) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    // Stopping before the input step leaves a job that exists but has not been started, so the
    // flags can change only through the events fired here.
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
    // Waits at most 500 * 5 ms = 2.5 s, far beyond the 30 ms delay, so a lost event fails the
    // check below and does not hang the test.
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
    // A position of -1 means that no such call was recorded. Leaving out the event number makes
    // the search cover every event, not just the started one.
    EXPECT_EQ(FakeSdkFindCall("EventSink.OnEvent", 0), -1);
}

}  // namespace
