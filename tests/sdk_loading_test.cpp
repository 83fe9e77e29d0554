/* SPDX-License-Identifier: LGPL-2.1-or-later */
// SDK loading against the recording test SDK: SetupDLLPaths, the search-path
// block, InitializeLogSystem and Shutdown. The loading failures that need a
// library other than bin/real/tools's run from bin/loader/<variant>/
// (tests/fakesdk/loader_variant_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "producer_sdk.h"
#include "sdk/sample_event_sink.h"
#include "sdk/search_paths.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

namespace {

using fakesdk::Calls;

// The length is given because the text holds zero bytes, at the first of which a plain string
// constructor would stop. The entries take 28, 26, 25 and 26 bytes with their terminators, and one
// more zero ends the list: 105 + 1 = 106.
const std::string kBlock("DT_Plugins=.\\.\\real\\plugins\0DT_Codecs=.\\.\\real\\codecs\0"
                         "DT_EncSDK=.\\.\\real\\tools\0DT_Common=.\\.\\real\\common\0\0",
                         106);

class SdkLoading : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSdkReset();
        ASSERT_EQ(FakeSdkModuleLoaded(), 0) << "an earlier test left the SDK loaded";
        ASSERT_EQ(FakeSdkLiveObjects(nullptr), 0) << "an earlier test left SDK objects alive";
    }
    void TearDown() override { FakeSdkReset(); }
};

TEST_F(SdkLoading, TheBlockIs106BytesInTheOrderOfTheTable) {
    char block[sdk_paths::kBlockBytes];
    // Filled with something other than zero, so that the zeros checked after byte 106 must have
    // been written by the builder.
    std::memset(block, 'x', sizeof block);
    EXPECT_EQ(sdk_paths::BuildSearchPathBlock(block), 106u);
    EXPECT_EQ(std::string(block, 106), kBlock);
    for (size_t i = 106; i < sizeof block; ++i) {
        ASSERT_EQ(block[i], '\0') << "zero-filled at " << i;
    }
}

TEST_F(SdkLoading, LoadsByFullPathHandsTheBlockAndGetsTheFactory) {
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    platform::SetCurrentDirectory(platform::ExecutablePath().substr(0, 1));  // somewhere else first
    // Drops what was traced up to here, so the comparison below sees the traces of SetupDLLPaths
    // alone.
    traces.Clear();

    EXPECT_GE(in.SetupDLLPaths(), 0);
    EXPECT_NE(in.sdk_module(), nullptr);
    EXPECT_NE(in.job_factory(), nullptr);
    EXPECT_EQ(FakeSdkModuleLoaded(), 1);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Module.SetDLLAccessPath(bytes=106)", "Module.HXTCreateJobFactory()"}));
    char block[260] = {0};
    ASSERT_EQ(FakeSdkAccessPathBlock(block, sizeof block), 106);
    // Compared with an explicit length, as the block has zeros inside it.
    EXPECT_EQ(std::string(block, 106), kBlock) << "byte for byte";
    EXPECT_EQ(traces.Texts(), std::vector<std::string>{fakesdk::ExecutableFolder()});
    // The step ends in the executable's folder, not in the directory that was current before it.
    // Code that relies on the current directory has to reckon with this change.
    EXPECT_EQ(fakesdk::CurrentDirectory(), fakesdk::WithoutSeparator(fakesdk::ExecutableFolder()));
    char directory[1024] = {0};
    ASSERT_GT(FakeSdkAccessPathDirectory(directory, sizeof directory), 0);
    EXPECT_EQ(std::string(directory), fakesdk::ExecutableFolder() + "real") << "the real folder meanwhile";
    EXPECT_EQ(FakeSdkLiveObjects("JobFactory"), 1);
    // The factory is the single object alive. The loaded library is counted separately, by
    // FakeSdkModuleLoaded.
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 1);
}

// A negative status of either export: returned unchanged, with no factory,
// no trace of the step's own, no code stored, and the SDK still loaded.
struct LoadFailure {
    // Becomes the last part of the test's name through the function given to the suite below, so
    // it must be unique and made of letters, digits or underscores.
    const char* name;
    // The beginning of the call's recorded text is enough: the name without its arguments also
    // matches "Module.SetDLLAccessPath(bytes=106)".
    const char* call;
    std::int32_t status;
    // The full record expected, with the failing call as its last entry, because a call made to
    // fail is recorded as well.
    std::vector<std::string> calls;
};

// Takes the reset and the checks from SdkLoading and the failure to test from the parameter
// interface.
class NegativeLoadStatus : public SdkLoading, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(NegativeLoadStatus, IsReturnedUnchanged) {
    const LoadFailure& failure = GetParam();
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    traces.Clear();
    // Set after the encoder is built and before the step, with 1 meaning the first matching call.
    FakeSdkFailCall(failure.call, 1, failure.status);
    EXPECT_EQ(in.SetupDLLPaths(), static_cast<int>(failure.status));
    EXPECT_EQ(Calls(), failure.calls);
    EXPECT_EQ(in.job_factory(), nullptr);
    EXPECT_NE(in.sdk_module(), nullptr) << "stays loaded";
    EXPECT_EQ(traces.Texts(), std::vector<std::string>{fakesdk::ExecutableFolder()}) << "no trace of its own";
    EXPECT_EQ(in.last_error(), 0u);
}

// A failure of the first export ends the step before the second is called, so its list has one
// entry and the other has two.
INSTANTIATE_TEST_SUITE_P(
    Exports, NegativeLoadStatus,
    ::testing::Values(LoadFailure{"SetDllAccessPath",
                                  "Module.SetDLLAccessPath",
                                  static_cast<std::int32_t>(0x80070002u),
                                  {"Module.SetDLLAccessPath(bytes=106)"}},
                      LoadFailure{"HxtCreateJobFactory",
                                  "Module.HXTCreateJobFactory",
                                  static_cast<std::int32_t>(0x80070003u),
                                  {"Module.SetDLLAccessPath(bytes=106)", "Module.HXTCreateJobFactory()"}}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

TEST_F(SdkLoading, InitializeLogSystemMakesItsFourCalls) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    // Has to come first, since it provides the factory from which the log system and the log
    // writer are created.
    ASSERT_GE(in.SetupDLLPaths(), 0);
    const int mark = FakeSdkCallCount();
    EXPECT_GE(in.InitializeLogSystem(), 0);
    EXPECT_EQ(Calls(mark, true),
              (std::vector<std::string>{"JobFactory.Create(LogSystem)", "LogSystem.SetPath(.\\tools)",
                                        "JobFactory.Create(LogWriter)", "LogWriter.Init(0)"}));
    EXPECT_NE(in.log_system(), nullptr);
    EXPECT_NE(in.log_writer(), nullptr);
    EXPECT_EQ(FakeSdkLiveObjects("LogSystem"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("LogWriter"), 1);
    // The factory, the log system and the log writer: nothing else stays alive after the step.
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 3);
}

// One row per call of the step: the call that fails, and which of the two fields is still set
// afterwards. The text is complete because it is also compared with the last recorded call.
struct LogFailure {
    const char* call;
    bool log_system_kept;
    bool log_writer_kept;
};

TEST_F(SdkLoading, AFailingLogSystemCallEndsTheStepWithItsStatus) {
    // A field is filled by a successful creation and is not cleared when a later call fails. So a
    // failing SetPath leaves the log system in place, and a failing Init leaves both, for Shutdown
    // to release.
    const LogFailure failures[] = {
        {"JobFactory.Create(LogSystem)", false, false},
        {"LogSystem.SetPath(.\\tools)", true, false},
        {"JobFactory.Create(LogWriter)", true, false},
        {"LogWriter.Init(0)", true, true},
    };
    for (const LogFailure& failure : failures) {
        SCOPED_TRACE(failure.call);
        FakeSdkReset();
        CVantrope encoder;
        CVantropeInternals in(encoder);
        ASSERT_GE(in.SetupDLLPaths(), 0);
        const int mark = FakeSdkCallCount();
        FakeSdkFailCall(failure.call, 1, static_cast<int32_t>(0x80071111u));
        EXPECT_EQ(in.InitializeLogSystem(), static_cast<int>(0x80071111u));
        const std::vector<std::string> calls = Calls(mark);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), failure.call) << "no later call is made";
        EXPECT_EQ(in.log_system() != nullptr, failure.log_system_kept);
        EXPECT_EQ(in.log_writer() != nullptr, failure.log_writer_kept);
        // An object that is alive but held by no field would make the left side larger, which is
        // how a leak on the failure path would show.
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), fakesdk::FieldReferences(in));
        EXPECT_EQ(in.last_error(), 0u);
    }
}

TEST_F(SdkLoading, ShutdownWithEveryFieldNullWritesItsTwoTraces) {
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    traces.Clear();
    EXPECT_EQ(in.Shutdown(), 0);
    EXPECT_EQ(traces.Texts(), (std::vector<std::string>{"Shutdown......in", "Shutdown......out"}));
    // With nothing loaded and nothing held, Shutdown has no object to stop or release, so the
    // record stays empty.
    EXPECT_EQ(FakeSdkCallCount(), 0);
}

TEST_F(SdkLoading, ShutdownReleasesInItsOrderAndUnloads) {
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    encoder.SetOutputPath(Wide("out.rm").c_str());
    fakesdk::PrepareLikeEncode(in);
    ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kStepCount), 0);
    // The steps do not create the allocator, so it is made here to have every field of Shutdown's
    // list filled.
    ASSERT_GE(producer::CreateObject(in.job_factory(), &in.allocator()), 0);
    CSampleEventSink* sink = in.event_sink();
    ASSERT_NE(sink, nullptr);
    // The extra reference also keeps the sink valid for the last check, after the encoder has let
    // go of it.
    sink->AddRef();  // our own, to see that every other one is given up
    // The factory, log system, log writer, job, two pins and the allocator. The event sink is not
    // among the objects the test SDK counts.
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 7);
    traces.Clear();
    const int mark = FakeSdkCallCount();

    EXPECT_EQ(in.Shutdown(), 0);
    // The writer is stopped and the log system shut down before their releases. The log system
    // outlives the job and the pins, and the factory goes last, before the library is unloaded.
    EXPECT_EQ(Calls(mark, true),
              (std::vector<std::string>{"LogWriter.Stop()", "LogWriter.Release()", "EncodingJob.Release()",
                                        "AudioPin.Release()", "VideoPin.Release()", "SampleAllocator.Release()",
                                        "LogSystem.Shutdown()", "LogSystem.Release()", "JobFactory.Release()"}));
    EXPECT_EQ(traces.Texts(), (std::vector<std::string>{"Shutdown......in", "Shutdown......out"}));
    EXPECT_EQ(in.log_writer(), nullptr);
    EXPECT_EQ(in.event_sink(), nullptr);
    EXPECT_EQ(in.job(), nullptr);
    EXPECT_EQ(in.audio_pin(), nullptr);
    EXPECT_EQ(in.video_pin(), nullptr);
    EXPECT_EQ(in.allocator(), nullptr);
    EXPECT_EQ(in.log_system(), nullptr);
    EXPECT_EQ(in.job_factory(), nullptr);
    EXPECT_EQ(in.sdk_module(), nullptr);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0) << "no object of the test SDK is alive";
    EXPECT_EQ(FakeSdkModuleLoaded(), 0) << "the library is unloaded";
    // Release gives the number of references left, so 0 means that ours was the last one.
    EXPECT_EQ(sink->Release(), 0u) << "the encoder's and the job's references were given up";

    // A second Shutdown releases nothing twice.
    const int after = FakeSdkCallCount();
    // The first call has set the fields to null, so this one finds nothing to release and records
    // no call.
    EXPECT_EQ(in.Shutdown(), 0);
    EXPECT_EQ(FakeSdkCallCount(), after);
}

TEST_F(SdkLoading, TheFieldsAloneHoldReferencesAfterEachStep) {
    CVantrope encoder;
    CVantropeInternals in(encoder);
    encoder.SetOutputPath(Wide("out.rm").c_str());
    fakesdk::PrepareLikeEncode(in);
    // The factory makes 1, the log system and writer 3, the job 4 and the two pins 6. Later steps
    // use objects they release again, so the total stays. A step added to the list needs its own
    // entry, as a missing one counts as 0.
    const int expected_total[fakesdk::kStepCount] = {1, 3, 4, 6, 6, 6, 6, 6, 6};
    for (int step = 0; step < fakesdk::kStepCount; ++step) {
        SCOPED_TRACE(fakesdk::StepName(step));
        ASSERT_GE(fakesdk::RunStep(in, step), 0);
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), expected_total[step]);
        // Checked after each step and not just at the end, so a leaked reference is reported under
        // the name of the step that caused it.
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), fakesdk::FieldReferences(in));
    }
    EXPECT_EQ(FakeSdkLiveObjects("JobFactory"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("LogSystem"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("LogWriter"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("EncodingJob"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("AudioPin"), 1);
    EXPECT_EQ(FakeSdkLiveObjects("VideoPin"), 1);
    EXPECT_EQ(in.last_error(), 0u);
}

TEST_F(SdkLoading, DestroyingTheEncoderGivesEverythingUp) {
    {
        // The inner block ends before the checks, so the destructor has run by then. Shutdown is
        // not called here, which leaves the whole clean-up to the destructor.
        CVantrope encoder;
        CVantropeInternals in(encoder);
        fakesdk::PrepareLikeEncode(in);
        ASSERT_EQ(fakesdk::RunSteps(in, fakesdk::kStepCount), 0);
    }
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

}  // namespace
