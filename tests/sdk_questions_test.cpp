/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The host's questions of the producer SDK (GetAudienceCount,
// GetAudienceInfo, GetCodedVideoSize) against the recording test SDK: what
// its audiences state and do not state, its coded-size rule, its failures,
// and that a question leaves nothing loaded for a later Encode to meet.
// An SDK that cannot be loaded: tests/loader/loader_variant_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "fakesdk/fake_sdk_control.h"
#include "producer_vocabulary.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/poll.h"
#include "support/trace_recorder.h"

namespace {

using fakesdk::Calls;
namespace property = producer::property;

// These indexes are the stream argument of FakeSdkSetStreamFlag and FakeSdkSetStreamString, so a
// wrong one would script a property on the other stream and the expectations on audio and video
// rates would be swapped.
constexpr int kAudioStream = 0;  // the test SDK's streams: audio, then video
constexpr int kVideoStream = 1;
const char* const kAudioOnly[] = {producer::kAudioStreamType};

// Casts unit by unit up to the terminating zero, which suffices for the ASCII audience names
// compared here; a unit beyond one byte would lose its upper part. The text must be non-null and
// zero-terminated.
std::string Narrow(const VtChar* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Fixture for the tests below: each starts from a reset test SDK, scripts what the SDK answers or
// refuses, asks a question through CVantrope, then compares the answer with the recorded calls,
// traces and error code. The script has to be in place before the question, because the SDK is
// loaded, read and given up again within that one call.
class SdkQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSdkReset();
        fakesdk::EmptyQueues();
        // Fatal assertions in SetUp keep the test body from running, so a module or object left
        // over from another test is reported here and not as a confusing failure further on.
        ASSERT_EQ(FakeSdkModuleLoaded(), 0) << "an earlier test left the SDK loaded";
        ASSERT_EQ(FakeSdkLiveObjects(nullptr), 0) << "an earlier test left SDK objects alive";
    }
    // Resets again so that failures, audiences and stream properties scripted by one test do not
    // reach whichever test runs next, in this fixture or another.
    void TearDown() override { FakeSdkReset(); }

    // After every question: nothing of the SDK held, the host's directory kept.
    static void ExpectNothingHeld(const std::string& directory_before) {
        // The caller must read directory_before ahead of the question, and after any directory
        // change of its own. The checks are non-fatal, so one run shows everything that was left
        // behind.
        EXPECT_EQ(FakeSdkModuleLoaded(), 0) << "the SDK is unloaded again";
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0) << "every SDK object is given up";
        EXPECT_EQ(fakesdk::CurrentDirectory(), directory_before) << "the host's current directory is put back";
    }

    // Reads one audience as a host with the current struct does. The size goes in first because
    // GetAudienceInfo judges the struct by it, and the answer is the number of bytes filled. The
    // other fields start at zero, so a -1 found later was written by the call. EXPECT is used
    // because gtest's fatal assertions need a function returning void.
    static VtAudienceInfo Info(CVantrope& encoder, int index) {
        VtAudienceInfo info{};
        info.size = sizeof info;
        EXPECT_EQ(encoder.GetAudienceInfo(index, &info), static_cast<int>(sizeof info)) << "audience " << index;
        return info;
    }
};

// No stream property is scripted here, so the names are all the SDK has to give, and the remaining
// fields must come out as unknown: -1 for numbers, empty for the codec.
TEST_F(SdkQuestions, AudiencesTheSdkStatesNothingOfAreNamesWithEverythingUnknown) {
    TraceRecorder traces;
    CVantrope encoder;
    // The first character of an absolute POSIX path is the root directory. Moving there first
    // makes a directory that is not put back show up against the value read on the next line.
    platform::SetCurrentDirectory(platform::ExecutablePath().substr(0, 1));  // a directory of the host's own
    const std::string before = fakesdk::CurrentDirectory();

    ASSERT_EQ(encoder.GetAudienceCount(), 16);
    ExpectNothingHeld(before);
    const std::vector<std::string> calls = Calls();
    // Must be fatal: the range below reaches begin() + 4, which would run past the end of a
    // shorter list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"Module.SetDLLAccessPath(bytes=106)", "Module.HXTCreateJobFactory()",
                                        "JobFactory.Create(AudienceEnumerator)", "AudienceEnumerator.Load(audiences)"}))
        << "loaded as Encode loads it, asked through the enumerator";
    EXPECT_TRUE(traces.Contains("GetAudienceCount: the SDK states 16 audiences"));

    // Taken after the count, so the sixteen reads that follow can be shown to add no call to the
    // SDK.
    const int calls_after_count = FakeSdkCallCount();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const VtAudienceInfo info = Info(encoder, i);
        EXPECT_EQ(info.size, sizeof info);
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(Narrow(info.name), FakeSdkDefaultAudienceName(i));
        // Unknown is -1 and not 0, because 0 is a value an audience may state, such as a width
        // without a cap.
        for (int value : {info.total_bps, info.video_bps, info.audio_bps, info.max_width, info.max_height}) {
            EXPECT_EQ(value, -1);
        }
        EXPECT_EQ(info.max_fps, -1.0);
        EXPECT_STREQ(info.video_codec, "");
    }
    EXPECT_EQ(FakeSdkCallCount(), calls_after_count) << "GetAudienceInfo answers from what GetAudienceCount read";
    EXPECT_EQ(encoder.GetLastError(), 0u);
}

// What an audience states, and what it states that cannot be used.
TEST_F(SdkQuestions, WhatTheStreamsStateIsReadAsTheVocabularySaysAndTheRestIsUnknown) {
    // 0: everything stated; 1: only the video rate, no cap (0); 2: rates
    // below 0 and texts that are no rate.
    FakeSdkSetStreamFlag(0, kAudioStream, property::kBitRate, 32000);
    // With the 32000 of the audio stream this makes the total of 232000 expected below; the total
    // itself is not scripted, it has to be added up.
    FakeSdkSetStreamFlag(0, kVideoStream, property::kBitRate, 200000);
    FakeSdkSetStreamFlag(0, kVideoStream, property::kMaxFrameWidth, 640);
    FakeSdkSetStreamFlag(0, kVideoStream, property::kMaxFrameHeight, 480);
    // The frame rate is stated as text, unlike the integer properties around it, so it has to be
    // parsed and can fail to parse.
    FakeSdkSetStreamString(0, kVideoStream, property::kMaxFrameRate, "29.97");
    FakeSdkSetStreamString(0, kVideoStream, property::kCodec, "rv20");
    FakeSdkSetStreamFlag(1, kVideoStream, property::kBitRate, 18000);
    // A stated 0 must survive as 0. The height of the same stream is left unstated and must come
    // out as -1, which keeps the two cases apart.
    FakeSdkSetStreamFlag(1, kVideoStream, property::kMaxFrameWidth, 0);
    FakeSdkSetStreamString(1, kVideoStream, property::kMaxFrameRate, "7.5");
    FakeSdkSetStreamFlag(2, kAudioStream, property::kBitRate, -5);
    FakeSdkSetStreamString(2, kVideoStream, property::kMaxFrameRate, "30 fps");
    // Longer than the codec field: the 15 characters "a-codec-name-lo" and the terminating zero
    // are what is expected to remain.
    FakeSdkSetStreamString(2, kVideoStream, property::kCodec, "a-codec-name-longer-than-the-field");
    CVantrope encoder;
    // All scripting has to precede this call, since it reads the streams' properties along with
    // the names and the Info calls below answer from that reading.
    ASSERT_EQ(encoder.GetAudienceCount(), 16);

    const VtAudienceInfo all = Info(encoder, 0);
    EXPECT_EQ(all.total_bps, 232000) << "the sum of the streams' rates";
    EXPECT_EQ(all.video_bps, 200000);
    EXPECT_EQ(all.audio_bps, 32000);
    EXPECT_EQ(all.max_width, 640);
    EXPECT_EQ(all.max_height, 480);
    EXPECT_DOUBLE_EQ(all.max_fps, 29.97);
    EXPECT_STREQ(all.video_codec, "rv20");

    const VtAudienceInfo video_only = Info(encoder, 1);
    EXPECT_EQ(video_only.total_bps, -1) << "a stream without a rate leaves the whole unknown";
    EXPECT_EQ(video_only.video_bps, 18000);
    EXPECT_EQ(video_only.audio_bps, -1);
    EXPECT_EQ(video_only.max_width, 0) << "no cap";
    EXPECT_EQ(video_only.max_height, -1);
    EXPECT_DOUBLE_EQ(video_only.max_fps, 7.5);

    const VtAudienceInfo unusable = Info(encoder, 2);
    EXPECT_EQ(unusable.audio_bps, -1) << "a rate below 0 is none";
    EXPECT_EQ(unusable.total_bps, -1);
    // "30 fps" starts with a usable number, so this shows that the whole text must be a rate and
    // not just its beginning.
    EXPECT_EQ(unusable.max_fps, -1.0) << "a text that is no rate is none";
    EXPECT_STREQ(unusable.video_codec, "a-codec-name-lo") << "cut to the field, zero-terminated";
}

TEST_F(SdkQuestions, FrameRateTextsAreReadTheSameUnderEveryLocale) {
    CVantrope encoder;
    // The decimal mark is a point: "7.5" is read and "7,5" is refused. A sign, a second point, a
    // trailing space or an empty text gives -1.0 as well, while "0" is a valid rate of 0.0 and
    // ".5" needs no leading digit.
    const struct {
        const char* text;
        double rate;
    } kRates[] = {{"30", 30.0}, {"7.5", 7.5},  {"29.97", 29.97}, {"0", 0.0},      {".5", 0.5},
                  {"", -1.0},   {"7,5", -1.0}, {"-30", -1.0},    {"1.2.3", -1.0}, {"30 ", -1.0}};
    // Row i goes to the video stream of audience i, so one reading of the SDK covers the whole
    // table. The table may therefore not outgrow the SDK's 16 audiences.
    for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
        FakeSdkSetStreamString(i, kVideoStream, property::kMaxFrameRate, kRates[i].text);
    }
    ASSERT_EQ(encoder.GetAudienceCount(), 16);
    for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
        EXPECT_DOUBLE_EQ(Info(encoder, i).max_fps, kRates[i].rate) << '"' << kRates[i].text << '"';
    }
}

// GetAudienceInfo takes the struct's size as the host's version of it: below the first published
// size it refuses, above that it fills the smaller of the host's size and its own.
TEST_F(SdkQuestions, GetAudienceInfoRefusesBadStructsAndIndexesAndFillsOnlyItsOwnFields) {
    TraceRecorder traces;
    CVantrope encoder;
    ASSERT_EQ(encoder.GetAudienceCount(), 16);

    EXPECT_EQ(encoder.GetAudienceInfo(0, nullptr), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kAudienceInfoSize);
    VtAudienceInfo small{};
    // One byte under the smallest size accepted; the same call with exactly that size succeeds
    // further down.
    small.size = VANTROPEU_AUDIENCE_INFO_FIRST_SIZE - 1;
    EXPECT_EQ(encoder.GetAudienceInfo(0, &small), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kAudienceInfoSize);
    EXPECT_EQ(small.index, 0) << "nothing written";
    EXPECT_TRUE(traces.Contains("GetAudienceInfo failed: no struct, or one too small!"));

    // With 16 audiences the valid indexes run from 0 to 15, so -1 and 16 lie just outside either
    // end.
    for (int index : {-1, 16, 1000}) {
        VtAudienceInfo info{};
        info.size = sizeof info;
        EXPECT_EQ(encoder.GetAudienceInfo(index, &info), 0) << index;
        EXPECT_EQ(encoder.GetLastError(), error_code::kAudienceInfoIndex) << index;
    }
    EXPECT_TRUE(traces.Contains("GetAudienceInfo failed: the SDK has no audience 16!"));

    // A newer host's larger struct: the fields this version knows, the rest untouched.
    struct Larger {
        VtAudienceInfo info;
        unsigned char beyond[16];
    } larger;
    // The pattern makes a stray write visible in any byte. It also overwrites the size field, so
    // the size has to be set after it.
    std::memset(&larger, 0xA5, sizeof larger);
    larger.info.size = sizeof larger;
    // The answer is what was filled, not what the host offered: sizeof(VtAudienceInfo), although
    // the size passed in includes the extra bytes.
    EXPECT_EQ(encoder.GetAudienceInfo(3, &larger.info), static_cast<int>(sizeof(VtAudienceInfo)));
    EXPECT_EQ(larger.info.size, sizeof larger) << "the host's size stays";
    EXPECT_EQ(Narrow(larger.info.name), FakeSdkDefaultAudienceName(3));
    for (unsigned char byte : larger.beyond) EXPECT_EQ(byte, 0xA5);

    // A host built against the first struct: its fields, nothing past them.
    std::memset(&larger, 0xA5, sizeof larger);
    larger.info.size = VANTROPEU_AUDIENCE_INFO_FIRST_SIZE;
    EXPECT_EQ(encoder.GetAudienceInfo(14, &larger.info), static_cast<int>(VANTROPEU_AUDIENCE_INFO_FIRST_SIZE));
    EXPECT_EQ(Narrow(larger.info.name), FakeSdkDefaultAudienceName(14));
    EXPECT_EQ(larger.info.total_bps, -1);
    EXPECT_EQ(larger.info.video_codec[0], 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&larger);
    // Starts at the first byte after the first struct, so it covers later fields of VtAudienceInfo
    // as well as the bytes beyond it. Looking at them through unsigned char is allowed for any
    // object.
    for (std::size_t at = VANTROPEU_AUDIENCE_INFO_FIRST_SIZE; at < sizeof larger; ++at) {
        EXPECT_EQ(bytes[at], 0xA5) << "byte " << at << " is beyond the host's struct";
    }
}

// The default mark names the audience a nameless Encode takes (the
// fifteenth, sdk_media_profile_test.cpp), and none where the SDK has fewer.
TEST_F(SdkQuestions, GetAudienceInfoMarksTheAudienceTakenWhenTheHostNamesNone) {
    // Sixteen names serve all rows, as FakeSdkSetAudiences is told how many of them to use. The
    // largest count in the table must not exceed them.
    const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"};
    const struct {
        int audiences;
        // The default is index 14, so 15 audiences are the fewest that have one. With 14 the last
        // index is 13 and no mark may be set, not even on the last audience.
        int marked;  // -1: none
    } kCases[] = {{16, 14}, {15, 14}, {14, -1}, {1, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.audiences);
        FakeSdkSetAudiences(names, c.audiences);
        // A new object for each row, so that a list kept from the row before cannot answer for
        // this one.
        CVantrope encoder;
        ASSERT_EQ(encoder.GetAudienceCount(), c.audiences);
        std::vector<int> marked;
        for (int i = 0; i < c.audiences; ++i) {
            const VtAudienceInfo info = Info(encoder, i);
            EXPECT_TRUE(info.is_default == 0 || info.is_default == 1) << info.is_default;
            // Collects the marks of all audiences instead of checking index 14 alone, so a second
            // mark would fail the comparison too.
            if (info.is_default != 0) marked.push_back(i);
        }
        EXPECT_EQ(marked, c.marked < 0 ? std::vector<int>{} : std::vector<int>{c.marked});
    }
}

// Without a GetAudienceCount before it, the first GetAudienceInfo reads the SDK itself and keeps
// the list; the second is answered from that list.
TEST_F(SdkQuestions, GetAudienceInfoAloneReadsTheSdkOnce) {
    CVantrope encoder;
    EXPECT_EQ(Narrow(Info(encoder, 15).name), FakeSdkDefaultAudienceName(15));
    EXPECT_EQ(Narrow(Info(encoder, 0).name), FakeSdkDefaultAudienceName(0));
    int loads = 0;
    // FakeSdkFindCall gives the index of a matching call, or a negative value when there is none.
    // The search resumes at at + 1, as resuming at the match itself would find it forever.
    for (int at = FakeSdkFindCall("AudienceEnumerator.Load", 0); at >= 0;
         at = FakeSdkFindCall("AudienceEnumerator.Load", at + 1)) {
        ++loads;
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

TEST_F(SdkQuestions, AnSdkThatStatesNoCodedSizeGivesTheSizeAskedBack) {
    TraceRecorder traces;
    CVantrope encoder;
    const std::string before = fakesdk::CurrentDirectory();
    int width = 0;
    int height = 0;
    // The answer 2 says the SDK stated no coded size and the size asked is handed back; 1 is an
    // answer of the SDK's, 0 a failure. The odd 641x479 would betray any rounding.
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 641, 479, &width, &height), 2);
    EXPECT_EQ(width, 641);
    EXPECT_EQ(height, 479);
    EXPECT_EQ(encoder.GetLastError(), 0u);
    EXPECT_TRUE(traces.Contains("GetCodedVideoSize: the SDK states no coded size, 641x479 stands"));
    ExpectNothingHeld(before);
}

TEST_F(SdkQuestions, TheCodedSizeIsTheSdksAnswerForTheNamedAudiencesVideoStream) {
    // Sizes are cut down to a multiple of 16: 641 becomes 640, 479 becomes 464 (29 times 16) and
    // 100 becomes 96. A height of 8 would become 0 and is raised to 16.
    FakeSdkSetCodedSizeMultiple(16);
    // These caps belong to the audience the last two rows name. 641x479 is held to 320x240,
    // already multiples of 16, while 200x100 lies under the caps and is just rounded to 192x96.
    FakeSdkSetStreamFlag(2, kVideoStream, property::kMaxFrameWidth, 320);
    FakeSdkSetStreamFlag(2, kVideoStream, property::kMaxFrameHeight, 240);
    TraceRecorder traces;
    CVantrope encoder;
    const std::string before = fakesdk::CurrentDirectory();
    const struct {
        const char* audience;  // null: the default one
        int width, height;
        int coded_width, coded_height;
    } kCases[] = {
        {nullptr, 641, 479, 640, 464},            // the default audience (the fifteenth): no cap
        {"", 100, 8, 96, 16},                     // empty names the default too; at least one multiple
        {"64K SINGLE isdn", 641, 479, 320, 240},  // letter case ignored; capped by its stream
        {"64k Single ISDN", 200, 100, 192, 96},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.audience != nullptr ? c.audience : "(null)");
        int width = 0;
        int height = 0;
        // The call record grows over the rows, and the first and third ask for the same width.
        // Starting from here keeps an earlier row's call from satisfying the search below.
        const int from = FakeSdkCallCount();
        // The temporary that Wide returns lives until the end of the full expression, so the
        // pointer from c_str() stays valid for the whole call.
        EXPECT_EQ(encoder.GetCodedVideoSize(c.audience != nullptr ? Wide(c.audience).c_str() : nullptr, c.width,
                                            c.height, &width, &height),
                  1);
        EXPECT_EQ(width, c.coded_width);
        EXPECT_EQ(height, c.coded_height);
        const std::vector<std::string> calls = Calls(from);
        const std::string asked = "StreamSettings.SetFlag(askedFrameWidth," + std::to_string(c.width) + ")";
        EXPECT_NE(std::find(calls.begin(), calls.end(), asked), calls.end()) << "asked of the video stream";
        EXPECT_NE(std::find(calls.begin(), calls.end(), "StreamSettings.GetFlag(codedFrameHeight)"), calls.end());
        ExpectNothingHeld(before);
    }
    EXPECT_TRUE(traces.Contains("GetCodedVideoSize: the SDK codes 641x479 at 320x240"));
    EXPECT_EQ(encoder.GetLastError(), 0u);
}

// Each refusal and failure of the questions: 0, its code, its trace, and
// nothing left loaded.
TEST_F(SdkQuestions, FailuresAreReportedWithTheirCodeAndTraceAndLeaveNothingLoaded) {
    const struct Case {
        const char* name;
        const char* failing_call;  // null: none
        // Counts matching calls from 1, while audiences count from 0: the third
        // Audience.GetString(name) is the one for audience 2, which is the number the trace must
        // give.
        int occurrence;
        bool coded_size;  // asked with GetCodedVideoSize, else GetAudienceCount
        const char* audience;
        const char* const* stream_types;  // null: the default ones
        unsigned int code;
        const char* trace;
    } kCases[] = {
        {"factory", "Module.HXTCreateJobFactory", 1, false, nullptr, nullptr, error_code::kQuestionSdkLoad,
         "GetAudienceCount failed: the producer SDK could not be loaded!"},
        {"access path", "Module.SetDLLAccessPath", 1, true, nullptr, nullptr, error_code::kQuestionSdkLoad,
         "GetCodedVideoSize failed: the producer SDK could not be loaded!"},
        {"enumerator", "JobFactory.Create(AudienceEnumerator", 1, false, nullptr, nullptr,
         error_code::kQuestionEnumerator,
         "GetAudienceCount failed: the SDK's audience enumerator could not be created!"},
        {"definitions", "AudienceEnumerator.Load", 1, false, nullptr, nullptr, error_code::kQuestionDefinitions,
         "GetAudienceCount failed: the SDK did not load its audience definitions!"},
        {"definitions for the size", "AudienceEnumerator.Load", 1, true, nullptr, nullptr,
         error_code::kQuestionDefinitions, "GetCodedVideoSize failed: the SDK did not load its audience definitions!"},
        {"one audience", "AudienceEnumerator.GetAudience(5,", 1, false, nullptr, nullptr,
         error_code::kQuestionAudienceRead,
         "GetAudienceCount failed: audience 5 of the SDK's definitions could not be read!"},
        {"audience name", "Audience.GetString(name)", 3, false, nullptr, nullptr, error_code::kQuestionAudienceRead,
         "GetAudienceCount failed: audience 2 of the SDK's definitions could not be read!"},
        {"unknown audience", nullptr, 0, true, "no such audience", nullptr, error_code::kCodedSizeAudience,
         "GetCodedVideoSize failed: the SDK knows no such audience!"},
        {"default beyond the definitions", "AudienceEnumerator.GetCount", 1, true, nullptr, nullptr,
         error_code::kCodedSizeAudience, "GetCodedVideoSize failed: the SDK knows no such audience!"},
        {"no video stream", nullptr, 0, true, "28k Dial-up", kAudioOnly, error_code::kCodedSizeNoVideo,
         "GetCodedVideoSize failed: the audience has no video stream!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row has to clear the failure and the stream
        // types scripted by the row before.
        FakeSdkReset();
        // For GetCount the scripted result is itself a valid answer: 3 audiences, so the default
        // at index 14 does not exist. Elsewhere -7 stands for a refusal.
        if (c.failing_call != nullptr) {
            // A count fails by answering this count: fewer than the default audience needs.
            FakeSdkFailCall(c.failing_call, c.occurrence, std::strstr(c.failing_call, "GetCount") ? 3 : -7);
        }
        if (c.stream_types != nullptr) FakeSdkSetStreamTypes(c.stream_types, 1);
        TraceRecorder traces;
        CVantrope encoder;
        const std::string before = fakesdk::CurrentDirectory();
        // Neither 0 nor -1, the values a failure might plausibly store, so a write to the outputs
        // on a failed question cannot go unnoticed.
        int width = -2;
        int height = -2;
        const int answer = c.coded_size
                               ? encoder.GetCodedVideoSize(c.audience != nullptr ? Wide(c.audience).c_str() : nullptr,
                                                           320, 240, &width, &height)
                               : encoder.GetAudienceCount();
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(width, -2) << "nothing written";
        EXPECT_EQ(encoder.GetLastError(), c.code);
        EXPECT_NE(CVantrope::ErrorText(c.code), nullptr);
        EXPECT_TRUE(traces.Contains(c.trace)) << c.trace;
        ExpectNothingHeld(before);
        // A failed count must not leave a partial list behind. The reset removes the row's own
        // failure and the factory is made to fail instead, so kQuestionSdkLoad proves a new
        // attempt: the "one audience" row, for example, moves from kQuestionAudienceRead to that
        // code.
        if (!c.coded_size) {
            VtAudienceInfo info{};
            info.size = sizeof info;
            FakeSdkReset();
            FakeSdkFailCall("Module.HXTCreateJobFactory", 1, -7);
            EXPECT_EQ(encoder.GetAudienceInfo(0, &info), 0) << "no list was read: GetAudienceInfo asks again";
            EXPECT_EQ(encoder.GetLastError(), error_code::kQuestionSdkLoad);
        }
    }
}

TEST_F(SdkQuestions, BadArgumentsOfGetCodedVideoSizeAreRefusedBeforeTheSdkIsLoaded) {
    CVantrope encoder;
    int width = 0;
    int height = 0;
    // A name of 64 characters is refused for its length, with a code of its own, unlike a short
    // name the SDK does not know, which takes a loaded SDK to find out.
    const std::u16string too_long(64, u'x');
    // Zero and negative sizes are tried on one dimension at a time, and then each output pointer
    // is null in turn, so no check can hide behind another.
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 0, 240, &width, &height), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kCodedSizeArguments);
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 320, -1, &width, &height), 0);
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 320, 240, nullptr, &height), 0);
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 320, 240, &width, nullptr), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kCodedSizeArguments);
    EXPECT_EQ(encoder.GetCodedVideoSize(reinterpret_cast<const VtChar*>(too_long.c_str()), 320, 240, &width, &height),
              0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kCodedSizeAudienceName);
    // SetUp's reset put the count at zero, so this covers the whole test, the construction of the
    // encoder included.
    EXPECT_EQ(FakeSdkCallCount(), 0) << "the SDK was not loaded";
}

// While this object's encode runs the SDK is the encode's: questions are
// refused, the list read before still answers, and once the encode is done
// the SDK is asked afresh. A question before Encode leaves nothing that
// changes the encode.
TEST_F(SdkQuestions, QuestionsAreRefusedWhileTheEncodeRunsAndDisturbNoEncode) {
    CVantrope encoder;
    fakesdk::StartAfresh(encoder, 8, 8);
    ASSERT_EQ(encoder.GetAudienceCount(), 16);
    int width = 0;
    int height = 0;
    ASSERT_EQ(encoder.GetCodedVideoSize(nullptr, 8, 8, &width, &height), 2);
    ASSERT_EQ(FakeSdkModuleLoaded(), 0);
    // Marks where the questions' calls end. Encode's first call must land exactly at this index,
    // which shows that it loads the SDK itself and does not go on with something a question left
    // behind.
    const int encode_from = FakeSdkCallCount();

    // Created after the questions that succeed, so the refusals looked for below are traced while
    // the encode runs.
    TraceRecorder traces;
    ASSERT_EQ(encoder.Encode(0, nullptr), 1);
    EXPECT_EQ(FakeSdkFindCall("Module.SetDLLAccessPath", encode_from), encode_from) << "Encode loads afresh";
    // Refused although a list from before is at hand: the count goes to the SDK, whereas
    // GetAudienceInfo further down answers from the list and still works.
    EXPECT_EQ(encoder.GetAudienceCount(), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kQuestionDuringEncode);
    EXPECT_TRUE(traces.Contains("GetAudienceCount failed: this object's encode runs!"));
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 8, 8, &width, &height), 0);
    EXPECT_TRUE(traces.Contains("GetCodedVideoSize failed: this object's encode runs!"));
    EXPECT_EQ(Narrow(Info(encoder, 4).name), FakeSdkDefaultAudienceName(4)) << "the list read before the encode";

    // One 8x8 frame at 4 bytes per pixel; the 32 passed along with it is the length of a row, 8
    // times 4.
    std::vector<unsigned char> frame(8 * 8 * 4, 0x40);
    EXPECT_EQ(encoder.PushVideoRGBData(8, 8, 32, frame.data()), 1);
    encoder.FlushVideo();
    // The encode ends on its own time after the flush, so its end is awaited before the samples
    // are counted. The assertion is fatal because the count and the later questions mean nothing
    // while it still runs.
    ASSERT_TRUE(PollUntil([&] { return encoder.DetectEncodeDone() == 1; }));
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 2) << "the frame and the end of stream";
    EXPECT_STREQ(encoder.GetFailureReason(), "");
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);

    // The refusal ends with the encode: the same object loads the SDK again, gets its answer and,
    // as the next checks show, gives everything up once more.
    EXPECT_EQ(encoder.GetAudienceCount(), 16) << "asked afresh once the encode is done";
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
}

}  // namespace
