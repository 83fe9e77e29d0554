/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Every failure site of the job graph and media profile steps as one table: the failing call,
// the code (or none), the returned status, and that no later call was made.
// Each row runs the steps before its own successfully, makes the row's call
// fail with a status of its own, and runs its step.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "base/failure_table.h"
#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

namespace {

using namespace fakesdk;

// One failure to provoke. The call is matched by prefix and counted within its step, so a call
// made twice with the same text needs two rows: "JobFactory.Create(PropertyBag)" in kPrefilters
// has occurrences 1 and 2, with codes 0x234b003 and 0x275b003.
struct Site {
    int step;
    const char* call;   // prefix of the failing call's text
    int occurrence;     // which call with that prefix, within the step
    unsigned int code;  // 0: none, m_last_error stays unchanged
};

// Zero is also what last_error holds before a failure, so a row without a code expects the value
// to be untouched.
constexpr unsigned int kNone = 0;

// The call texts include arguments, so the rows also pin the values the steps pass, such as the
// size 320,240; a changed default needs its row changed. Codes may repeat, as 0x2fdb003 does in
// four rows. All three kinds of test here read this table: the step test, the Encode test and the
// check of the code table.
const Site kSites[] = {
    // SetupDLLPaths and InitializeLogSystem: no codes.
    {kDllPaths, "Module.SetDLLAccessPath", 1, kNone},
    {kDllPaths, "Module.HXTCreateJobFactory", 1, kNone},
    {kLogSystem, "JobFactory.Create(LogSystem)", 1, kNone},
    {kLogSystem, "LogSystem.SetPath(.\\tools)", 1, kNone},
    {kLogSystem, "JobFactory.Create(LogWriter)", 1, kNone},
    {kLogSystem, "LogWriter.Init(0)", 1, kNone},
    // SetupInput.
    {kInput, "JobFactory.Create(PropertyBag)", 1, 0x151b003},
    {kInput, "PropertyBag.SetString(pluginType,mediaSinkInput)", 1, 0x15bb003},
    {kInput, "PropertyBag.SetFlag(isRealTime,0)", 1, 0x165b003},
    {kInput, "JobFactory.Build(MediaInput,PropertyBag,0,0)", 1, 0x16eb003},
    {kInput, "EncodingJob.SetInput(MediaInput)", 1, 0x178b003},
    {kInput, "MediaInput.GetString(pluginName)", 1, 0x181b003},
    {kInput, "MediaInput.GetPropertyObject(audioInputPin)", 1, 0x18fb003},
    {kInput, "AudioPinObject.QueryInterface(InputPin)", 1, 0x196b003},
    {kInput, "AudioPin.SetOption(1)", 1, 0x19eb003},
    {kInput, "AudioPinObject.QueryInterface(AudioPinFormat)", 1, 0x1a7b003},
    {kInput, "AudioPinFormat.SetRate(44100)", 1, 0x1aeb003},
    {kInput, "AudioPinFormat.SetType(1032)", 1, 0x1b5b003},
    {kInput, "AudioPinFormat.SetChannels(6)", 1, 0x1bfb003},
    {kInput, "MediaInput.GetPropertyObject(videoInputPin)", 1, error_code::kVideoPinObject},  // our own code
    {kInput, "VideoPinObject.QueryInterface(InputPin)", 1, 0x1d2b003},
    {kInput, "VideoPin.SetOption(1)", 1, 0x1dab003},
    {kInput, "VideoPinObject.QueryInterface(VideoPinFormat)", 1, 0x1e3b003},
    {kInput, "VideoPinFormat.SetSize(320,240)", 1, 0x1f1b003},
    {kInput, "VideoPinFormat.SetType(3)", 1, 0x1f8b003},
    {kInput, "VideoPinFormat.SetRate(25)", 1, 0x1ffb003},
    // SetupPrefilters.
    {kPrefilters, "EncodingJob.GetInput()", 1, 0x21cb003},
    {kPrefilters, "MediaInput.GetFlag(hasVideo)", 1, kNone},
    {kPrefilters, "JobFactory.Create(PropertyBag)", 1, 0x234b003},
    {kPrefilters, "PropertyBag.SetString(pluginType,blackLevelPrefilter)", 1, 0x240b003},
    {kPrefilters, "PropertyBag.SetString(pluginName,rn-prefilter-blacklevel)", 1, 0x24ab003},
    {kPrefilters, "JobFactory.Build(Prefilter,PropertyBag,0,0)", 1, 0x253b003},
    {kPrefilters, "MediaInput.AddPrefilter(rn-prefilter-blacklevel)", 1, kNone},
    {kPrefilters, "MediaInput.GetFlag(hasAudio)", 1, kNone},
    {kPrefilters, "JobFactory.Create(PropertyBag)", 2, 0x275b003},
    {kPrefilters, "PropertyBag.SetString(pluginType,audioGainPrefilter)", 1, 0x281b003},
    {kPrefilters, "PropertyBag.SetString(pluginName,rn-prefilter-audiogain)", 1, 0x28bb003},
    {kPrefilters, "JobFactory.Build(Prefilter,PropertyBag,0,0)", 2, 0x295b003},
    {kPrefilters, "Prefilter.SetDouble(gain,6)", 1, 0x29eb003},
    {kPrefilters, "MediaInput.AddPrefilter(rn-prefilter-audiogain)", 1, kNone},
    // SetupDestination: no codes.
    {kDestination, "JobFactory.Build(OutputProfile,none,0,0)", 1, kNone},
    {kDestination, "EncodingJob.AddOutputProfile(OutputProfile)", 1, kNone},
    {kDestination, "JobFactory.Create(PropertyBag)", 1, kNone},
    {kDestination, "PropertyBag.SetString(pluginType,fileDestination)", 1, kNone},
    {kDestination, "PropertyBag.SetString(pluginName,rn-file-realmedia)", 1, kNone},
    {kDestination, "PropertyBag.SetString(filename,out.rm)", 1, kNone},
    {kDestination, "JobFactory.Build(Destination,PropertyBag,0,0)", 1, kNone},
    {kDestination, "OutputProfile.AddDestination(out.rm)", 1, kNone},
    // CreateJob: no codes.
    {kCreateJob, "JobFactory.Create(EncodingJob)", 1, kNone},
    {kCreateJob, "EncodingJob.GetEventSource()", 1, kNone},
    {kCreateJob, "JobEventSource.Subscribe(EventSink)", 1, kNone},
    // SetupMediaProfile.
    {kMediaProfile, "EncodingJob.GetOutputProfile(0)", 1, 0x2fdb003},
    {kMediaProfile, "JobFactory.Build(MediaProfile,none,0,0)", 1, 0x2fdb003},
    {kMediaProfile, "OutputProfile.SetMediaProfile(MediaProfile)", 1, 0x2fdb003},
    {kMediaProfile, "MediaProfile.GetString(videoMode)", 1, 0x2fdb003},
    {kMediaProfile, "MediaProfile.SetString(videoMode,normal)", 1, 0x318b003},
    {kMediaProfile, "MediaProfile.GetString(audioMode)", 1, 0x322b003},
    {kMediaProfile, "MediaProfile.SetString(audioMode,music)", 1, kNone},
    // SetupAudiences (the output profile, media profile and enumerator: our own codes).
    {kAudiences, "EncodingJob.GetOutputProfile(0)", 1, error_code::kAudiencesOutputProfile},
    {kAudiences, "OutputProfile.GetMediaProfile()", 1, error_code::kAudiencesMediaProfile},
    {kAudiences, "JobFactory.Create(AudienceEnumerator)", 1, error_code::kAudiencesEnumerator},
    {kAudiences, "AudienceEnumerator.GetAudience(14,0)", 1, 0x379b003},
    {kAudiences, "MediaProfile.AddAudience(1M Broadband)", 1, 0x381b003},
    {kAudiences, "MediaProfile.GetAudience(0)", 1, kNone},
    {kAudiences, "Audience.GetStream(0)", 1, kNone},
    {kAudiences, "StreamSettings.GetString(pluginType)", 1, kNone},
    {kAudiences, "StreamSettings.SetString(encodingComplexity,low)", 1, kNone},
    {kAudiences, "StreamSettings.SetDouble(maxStartupLatency,4)", 1, kNone},
    {kAudiences, "StreamSettings.SetDouble(maxKeyFrameInterval,10)", 1, kNone},
    // SetupJob.
    {kJob, "EncodingJob.Commit()", 1, 0x3f1b003},
};

// rfind with position 0 can match only at the start, so this is a prefix test that does not search
// the rest of the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Runs each row on a fresh encoder in a fixed order: earlier steps succeed, the call log is
// marked, the failure is armed, and the step runs. The checks then cover status, code, calls and
// live objects.
TEST(SdkFailureSites, EverySiteStoresItsCodeReturnsTheStatusAndEndsTheStep) {
    int row = 0;
    for (const Site& site : kSites) {
        // Counted before use, so the first row is 1 and its injected status is never the bare
        // 0x80090000.
        ++row;
        SCOPED_TRACE(StepName(site.step) + ": " + site.call + " #" + std::to_string(site.occurrence));
        FakeSdkReset();
        // An object left over here would spoil the live-object counts below, so the test stops.
        ASSERT_EQ(FakeSdkLiveObjects(nullptr), 0);
        {
            // The inner block destroys the encoder before the last two checks of the row, which
            // need its fields' references to be gone.
            CVantrope encoder;
            CVantropeInternals in(encoder);
            encoder.SetOutputPath(Wide("out.rm").c_str());
            PrepareLikeEncode(in);
            ASSERT_EQ(RunSteps(in, site.step), 0);
            // Must be 0 beforehand, or a row with kNone could not show that the failure stored
            // nothing.
            ASSERT_EQ(in.last_error(), 0u);

            // Each row gets its own status, for example 0x80090007 for row 7, so a value returned
            // from another place would not match. The sum is made unsigned because the result is
            // negative as an int32_t.
            const int32_t injected = static_cast<int32_t>(0x80090000u + static_cast<unsigned int>(row));
            // Taken after the earlier steps, so that Calls(mark) holds this step's calls alone.
            // The failure is armed after them too: kInput already creates a PropertyBag, which
            // must not count as the first one of kPrefilters.
            const int mark = FakeSdkCallCount();
            FakeSdkFailCall(site.call, site.occurrence, injected);
            EXPECT_EQ(RunStep(in, site.step), injected) << "the SDK's status is returned";
            EXPECT_EQ(in.last_error(), site.code);
            if (site.code != kNone) {
                // Ties the code to its step: the name listed for the code must be that of the step
                // just run.
                EXPECT_STREQ(CVantrope::ErrorStep(site.code), StepName(site.step).c_str()) << "the table's step";
            }

            // The failing call is the step's last, apart from releases.
            const std::vector<std::string> calls = Calls(mark);
            // Guards calls.back() below, which is undefined on an empty vector.
            ASSERT_FALSE(calls.empty());
            int seen = 0;
            for (const std::string& call : calls) seen += StartsWith(call, site.call) ? 1 : 0;
            // For a row with occurrence 2 this means one call that succeeded and one that failed.
            // A lower count shows that the step never reached the failure; a higher one, that it
            // went on or tried again.
            EXPECT_EQ(seen, site.occurrence) << "the failing call was made";
            EXPECT_TRUE(StartsWith(calls.back(), site.call)) << "a later call was made: " << calls.back();
            // Only the references kept in fields are alive.
            EXPECT_EQ(FakeSdkLiveObjects(nullptr), FieldReferences(in));
        }
        // The encoder is gone by now, so its destructor must have released the rest and unloaded
        // the module.
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
        EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    }
    // Leaves no armed failure or call log behind for the next test.
    FakeSdkReset();
}

// Encode stops at the failing step, writes its trace and gives everything up.
TEST(SdkFailureSites, EncodeStopsAtTheFailingStep) {
    // Calls whose first occurrence in an encode is at the row's own site.
    const char* chosen[] = {"Module.SetDLLAccessPath",
                            "JobFactory.Create(LogSystem)",
                            "JobFactory.Create(EncodingJob)",
                            "PropertyBag.SetFlag(isRealTime,0)",
                            "EncodingJob.GetInput()",
                            "JobFactory.Build(OutputProfile,none,0,0)",
                            "MediaProfile.GetString(audioMode)",
                            "AudienceEnumerator.GetAudience(14,0)",
                            "EncodingJob.Commit()"};
    // Runs whole encodes rather than single steps, with a site from each of the nine steps.
    for (const char* wanted : chosen) {
        const Site* site = nullptr;
        for (const Site& row : kSites) {
            // The loop does not stop at a match, so the last row with the text wins. Each chosen
            // text stands in just one row; "JobFactory.Create(PropertyBag)" stands in four and
            // would be ambiguous here.
            if (std::string(row.call) == wanted) site = &row;
        }
        // Fails when a text in the list above no longer matches a row of kSites.
        ASSERT_NE(site, nullptr) << wanted;
        SCOPED_TRACE(site->call);
        FakeSdkReset();
        TraceRecorder traces;
        CVantrope encoder;
        encoder.SetOutputPath(Wide("out.rm").c_str());
        // Occurrences now count from the start of the encode instead of the step, which is why the
        // chosen calls must come first at their own site.
        FakeSdkFailCall(site->call, site->occurrence, static_cast<int32_t>(0x80095555u));
        // Encode gives 0 for the failed run, whereas 0 from a single step means success.
        EXPECT_EQ(encoder.Encode(1, nullptr), 0);
        EXPECT_TRUE(traces.Contains(StepName(site->step) + " failed!"));
        // For a site such as JobFactory.Create(LogSystem) the code is 0, so only GetFailedStep
        // tells where the encode ended.
        EXPECT_EQ(encoder.GetLastError(), site->code);
        EXPECT_STREQ(CVantrope::ErrorStep(encoder.GetFailedStep()), StepName(site->step).c_str())
            << "the failed step is known, with or without a code";
        EXPECT_NE(CVantrope::ErrorText(encoder.GetFailedStep()), nullptr);
        EXPECT_EQ(encoder.DetectEncodeDone(), 1);
        // After the failing call: the job asked for its words on the failure
        // (once it exists), then the sink's unsubscription, releases and
        // Shutdown's two log calls only.
        const int failed_at = FakeSdkFindCall(site->call, 0);
        ASSERT_GE(failed_at, 0);
        std::vector<std::string> after = Calls(failed_at + 1);
        // Relies on the step constants being in running order. A failure in kCreateJob itself
        // counts as no job, since the chosen call there is the creation of the job.
        const bool job_exists = site->step > kCreateJob;
        const bool asked = !after.empty() && after.front() == "EncodingJob.GetString(failureReason)";
        EXPECT_EQ(asked, job_exists);
        // Only one leading request is taken out, so a repeated or later one fails the loop below.
        if (asked) after.erase(after.begin());
        // The remaining calls may come in varying number and order, but any text outside these
        // four fails.
        for (const std::string& call : after) {
            EXPECT_TRUE(call == "EncodingJob.GetEventSource()" || call == "JobEventSource.Unsubscribe(EventSink)" ||
                        call == "LogWriter.Stop()" || call == "LogSystem.Shutdown()")
                << call;
        }
        EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
        EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    }
    FakeSdkReset();
}

// The step codes GetFailedStep reports, by step.
const unsigned int kStepCodes[kStepCount] = {
    error_code::kStepSetupDllPaths,     error_code::kStepInitializeLogSystem, error_code::kStepCreateJob,
    error_code::kStepSetupInput,        error_code::kStepSetupPrefilters,     error_code::kStepSetupDestination,
    error_code::kStepSetupMediaProfile, error_code::kStepSetupAudiences,      error_code::kStepSetupJob,
};

// Sites outside the SDK's set-up calls, each driven here.
struct OtherSite {
    const char* name;
    const char* step;  // the step or call the table names
    unsigned int code;
    // Receives a new encoder that already has a usable output path, and has to bring about the
    // failure by itself.
    std::function<void(CVantrope&)> drive;
};

// Each row needs only one encoder. The long strings have lengths that are refused: 260 for the
// path, 64 for the audience and the picture quality, 16 for the codec.
const OtherSite kOtherSites[] = {
    {"EmptyOutputPath", "SetOutputPath", error_code::kOutputPathEmpty,
     [](CVantrope& e) { e.SetOutputPath(Wide("").c_str()); }},
    {"TooLongOutputPath", "SetOutputPath", error_code::kOutputPathTooLong,
     [](CVantrope& e) { e.SetOutputPath(Wide(std::string(260, 'p')).c_str()); }},
    {"TooLongAudience", "SetAudiences", error_code::kAudienceTooLong,
     [](CVantrope& e) { e.SetAudiences(Wide(std::string(64, 'a')).c_str()); }},
    {"TooLongPictureQuality", "SetPictureQuality", error_code::kPictureQualityTooLong,
     [](CVantrope& e) { e.SetPictureQuality(Wide(std::string(64, 'q')).c_str()); }},
    {"TooLongVideoCodec", "SetVideoCodec", error_code::kVideoCodecTooLong,
     [](CVantrope& e) { e.SetVideoCodec(std::string(16, 'c').c_str()); }},
    {"NoStatisticsStruct", "GetStatistics", error_code::kStatisticsSize,
     [](CVantrope& e) { e.GetStatistics(nullptr); }},
    {"RoomForNoPicture", "WaitForVideoRoom", error_code::kVideoRoomFrames,
     [](CVantrope& e) { e.WaitForVideoRoom(0, 0, nullptr); }},
    {"UnusableFrameRate", "Encode", error_code::kFrameRateUnusable,
     [](CVantrope& e) {
         // The setter's rate is judged only by Encode, so the code is listed under Encode and the
         // case has to start one.
         e.SetVideoFps(0.0f);
         e.Encode(1, nullptr);
     }},
    {"NoFrameSize", "SetupInput", error_code::kVideoSizeInvalid,
     [](CVantrope& e) {
         // A width of 0 is enough, although the height is usable. Encode is needed because
         // SetupInput is the step that refuses it.
         e.SetVideoSize(0, 240);
         e.Encode(1, nullptr);
     }},
    {"JobStart", "Encode", error_code::kJobStart,
     [](CVantrope& e) {
         // Armed here because the test resets the fake just before drive. The prefix stops ahead
         // of the arguments, so it matches whatever Start is given.
         FakeSdkFailCall("EncodingJob.Start", 1, static_cast<int32_t>(0x80096666u));
         e.Encode(1, nullptr);
     }},
    {"Allocator", "Encode", error_code::kAllocator,
     [](CVantrope& e) {
         // The missing closing bracket is deliberate for the prefix match: it fits any text after
         // SampleAllocator.
         FakeSdkFailCall("JobFactory.Create(SampleAllocator", 1, static_cast<int32_t>(0x80096666u));
         e.Encode(1, nullptr);
     }},
};

// Sites whose failure needs a running encode or a second object; each is
// driven by the case table of the test named.
const unsigned int kSitesDrivenElsewhere[] = {
    // tests/encode_guards_test.cpp, EncodeRefusals and EncodeWaits.
    error_code::kEncodeAgain,
    error_code::kFeedTaken,
    error_code::kJobStartedTimeout,
    error_code::kJobFinishedTimeout,
    error_code::kOutputPathUnconvertible,
    error_code::kAudienceUnconvertible,
    // tests/video_codec_test.cpp, VideoCodecFailures.
    error_code::kVideoCodecNotStated,
    error_code::kVideoCodecRefused,
    error_code::kVideoCodecNotTaken,
    // tests/writers_test.cpp, WriterFailures.
    error_code::kVideoSampleGet,
    error_code::kVideoSampleTime,
    error_code::kVideoSampleRefused,
    error_code::kAudioEosGet,
    error_code::kAudioEosTime,
    error_code::kAudioEosRefused,
    error_code::kVideoEosGet,
    error_code::kVideoEosFlags,
    error_code::kVideoEosTime,
    error_code::kVideoEosRefused,
    error_code::kAudioSampleGet,
    error_code::kAudioSampleTime,
    error_code::kAudioSampleRefused,
    // tests/sdk_questions_test.cpp and tests/loader/loader_variant_test.cpp.
    error_code::kQuestionDuringEncode,
    error_code::kQuestionSdkLoad,
    error_code::kQuestionEnumerator,
    error_code::kQuestionDefinitions,
    error_code::kQuestionAudienceRead,
    error_code::kAudienceInfoIndex,
    error_code::kAudienceInfoSize,
    error_code::kCodedSizeArguments,
    error_code::kCodedSizeAudienceName,
    error_code::kCodedSizeAudience,
    error_code::kCodedSizeNoVideo,
    // tests/yuv_push_test.cpp.
    error_code::kYuvPushIntoRgbEncode,
    error_code::kRgbPushIntoYuvEncode,
    error_code::kYuvPlaneMissing,
    error_code::kYuvStrideShort,
    error_code::kYuvSizeDiffers,
    error_code::kYuvFrameTooLarge,
    // Creating a thread cannot be made to fail from a test.
    error_code::kVideoThreadCreate,
    error_code::kAudioThreadCreate,
};

// Checks for each row that the stored code and the step listed for it agree, and that the encoder
// reports itself done afterwards.
TEST(FailureTable, OtherSitesStoreTheirCodeUnderTheTablesStep) {
    for (const OtherSite& site : kOtherSites) {
        SCOPED_TRACE(site.name);
        // Clears what the row before armed; otherwise the failing Start of JobStart could still be
        // set when Allocator runs.
        FakeSdkReset();
        CVantrope encoder;
        // A valid path lets the cases that call Encode get as far as their own failure. The path
        // cases then try to replace it.
        encoder.SetOutputPath(Wide("out.rm").c_str());
        site.drive(encoder);
        EXPECT_EQ(encoder.GetLastError(), site.code);
        EXPECT_STREQ(CVantrope::ErrorStep(site.code), site.step);
        // Holds also for rows that never start an encode, such as a refused setter.
        EXPECT_EQ(encoder.DetectEncodeDone(), 1);
    }
    FakeSdkReset();
}

// Every code is distinct and of the scheme, has a step and a plain-ASCII
// meaning, and is reached by a case: a site of this file's tables, a step
// code, or a site driven by another test's table.
TEST(FailureTable, EveryCodeIsDistinctSaidAndReachedByACase) {
    std::size_t count = 0;
    // Entries returns the table and stores its length in count; the assertion below keeps an empty
    // table from passing the loop unchecked.
    const failure::Entry* entries = failure::Entries(&count);
    ASSERT_GT(count, 0u);

    // Collects the codes that some case claims to reach. Codes from the other tests are only
    // listed, so an entry there must be kept in step with those tests by hand.
    std::set<unsigned int> reached(std::begin(kSitesDrivenElsewhere), std::end(kSitesDrivenElsewhere));
    for (const Site& site : kSites) {
        // Code 0 has no table entry, so adding it would fail the last loop. Codes shared by
        // several rows fall together in the set.
        if (site.code != kNone) reached.insert(site.code);
    }
    for (const OtherSite& site : kOtherSites) reached.insert(site.code);
    for (int step = 0; step < kStepCount; ++step) {
        reached.insert(kStepCodes[step]);
        // Also checks the order of kStepCodes, since entry N must carry the name of step N.
        EXPECT_STREQ(CVantrope::ErrorStep(kStepCodes[step]), StepName(step).c_str());
    }

    std::set<unsigned int> seen;
    for (std::size_t i = 0; i < count; ++i) {
        const failure::Entry& entry = entries[i];
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << entry.code);
        // insert reports false in second when the code is already there, which marks a duplicate.
        EXPECT_TRUE(seen.insert(entry.code).second) << "distinct";
        // The low 16 bits are the same in each code and the bits above them differ: 0x15bb003 &
        // 0xFFFF is 0xB003.
        EXPECT_EQ(entry.code & 0xFFFFu, 0xB003u);
        // The null checks have to come first, as building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(entry.step, nullptr);
        ASSERT_NE(entry.meaning, nullptr);
        EXPECT_NE(std::string(entry.step), "");
        EXPECT_NE(std::string(entry.meaning), "");
        // Allows 0x20 to 0x7E, so tabs and newlines fail too. Where char is signed, bytes from
        // 0x80 up are negative and fail the first comparison.
        for (const char* c = entry.meaning; *c != 0; ++c) EXPECT_TRUE(*c >= 0x20 && *c < 0x7f) << entry.meaning;
        // EXPECT_EQ compares the pointers here, not the letters, so the lookups must return the
        // table's own strings; a copy with equal text would fail.
        EXPECT_EQ(CVantrope::ErrorText(entry.code), entry.meaning);
        EXPECT_EQ(CVantrope::ErrorStep(entry.code), entry.step);
        // A new table entry fails here until a case reaches it or it is listed in
        // kSitesDrivenElsewhere.
        EXPECT_EQ(reached.count(entry.code), 1u) << "no case reaches this code";
    }
    // The opposite direction: a code that a case names but the table lacks. Together with the
    // check above, both sets have to be equal.
    for (unsigned int code : reached) EXPECT_EQ(seen.count(code), 1u) << std::hex << code << " is not in the table";
    // 0 means no error, so the lookups give null instead of a text; callers must be ready for
    // that.
    EXPECT_EQ(CVantrope::ErrorText(0), nullptr);
    EXPECT_EQ(CVantrope::ErrorStep(0), nullptr);
}

}  // namespace
