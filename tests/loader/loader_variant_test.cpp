/* SPDX-License-Identifier: LGPL-2.1-or-later */
// SetupDLLPaths where the SDK library is missing, is no whole library, or
// lacks what it must offer. Built once per variant folder
// (bin/loader/<variant>/), since the encoder looks for the library beside its
// executable.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/error_codes.h"
#include "broken_sdk_files.h"
#include "fakesdk/fake_sdk_control.h"
#include "producer_sdk.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

#ifndef FAKESDK_LOADER_VARIANT
#  error \
      "FAKESDK_LOADER_VARIANT: 1 missing, 2 no SetDLLAccessPath, 3 failing SetDLLAccessPath, 4 no HXTCreateJobFactory, 5 broken"
#endif

namespace {

// Checks how CVantrope fails when its SDK library cannot be used, at three depths: SetupDLLPaths
// called through CVantropeInternals, Encode, and the questions a host asks without encoding. The
// variant number picks the expected outcome, and SdkFiles supplies the test parameter: one
// placeholder, or one entry per broken file. The fixture resets the fake SDK and, for the broken
// variant, writes the entry over the library before each test, so every test has to end with the
// module unloaded for the next to start.
constexpr int kVariant = FAKESDK_LOADER_VARIANT;
constexpr int kBroken = 5;

// Opened in binary so that no newline translation shifts the offsets taken from the headers. A
// file that cannot be opened gives an empty string, which BrokenSdkFiles rejects by throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The SDK file each test runs against: the broken variant's table, each file
// made from the intact module that the build put in intact/real/tools, or
// else the variant's folder as it was built.
std::vector<BrokenSdkFile> SdkFiles() {
    if (kVariant != kBroken) return {BrokenSdkFile{"as_built", "", ""}};
    const std::string separator(1, static_cast<char>(platform::PathSeparator()));
    return BrokenSdkFiles(ReadFile(fakesdk::ExecutableFolder() + "intact" + separator + "real" + separator + "tools" +
                                   separator + fakesdk::Utf8(platform::SdkLibraryFileName())));
}

class Loader : public ::testing::TestWithParam<BrokenSdkFile> {
protected:
    void SetUp() override {
        FakeSdkReset();
        // Stops the test before the write below if an earlier one left the module loaded: its file
        // must not change while it is mapped.
        ASSERT_EQ(FakeSdkModuleLoaded(), 0);
        if (kVariant == kBroken) {
            // Truncating matters because the files differ in length: a tail left from a longer one
            // would fill up a cut. The stream closes at the end of this block, before the test
            // body loads the file.
            std::ofstream out(fakesdk::SdkLibraryPath(), std::ios::binary | std::ios::trunc);
            out.write(GetParam().bytes.data(), static_cast<std::streamsize>(GetParam().bytes.size()));
            ASSERT_TRUE(out.good()) << "cannot write " << fakesdk::SdkLibraryPath();
        }
    }
};

TEST_P(Loader, SetupDLLPathsFailsAsTheVariantSays) {
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    // A value that SetupDLLPaths must leave as it is when it gets no factory.
    auto* untouched = reinterpret_cast<producer::IJobFactory*>(static_cast<std::uintptr_t>(0x1234));
    in.job_factory() = untouched;
    // The exact counts and lists below are for SetupDLLPaths alone, so traces from building the
    // encoder are dropped.
    traces.Clear();

    const int status = in.SetupDLLPaths();
    const std::vector<std::string> texts = traces.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), fakesdk::ExecutableFolder()) << "the executable folder ends the step";
    EXPECT_EQ(fakesdk::CurrentDirectory(), fakesdk::WithoutSeparator(fakesdk::ExecutableFolder()));
    EXPECT_EQ(in.job_factory(), untouched);
    // The made-up address points to no object, so it is taken out before Shutdown and the
    // encoder's destructor run.
    in.job_factory() = nullptr;

    switch (kVariant) {
        case 1:
        case kBroken: {
            // A broken file fails as a missing one does, with what is wrong.
            EXPECT_EQ(status, static_cast<int>(0x80004005u));
            EXPECT_EQ(in.sdk_module(), nullptr);
            EXPECT_EQ(FakeSdkModuleLoaded(), 0);
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[0], "LoadLibrary " + fakesdk::SdkLibraryPath() + " failed~");
            const std::string said = "LoadLibrary error: ";
            // Variant 1 takes this branch as random_bytes does: both leave the reason empty, so
            // only the prefix and the presence of further words can be checked.
            if (GetParam().reason.empty()) {
                EXPECT_EQ(texts[1].rfind(said, 0), 0u) << texts[1];
                EXPECT_GT(texts[1].size(), said.size()) << "the loader says why";
            } else {
                EXPECT_EQ(texts[1], said + fakesdk::SdkLibraryPath() + GetParam().reason);
            }
            EXPECT_EQ("LoadLibrary error: " + std::string(encoder.GetFailureReason()), texts[1])
                << "the host reads the loader's words too";
            EXPECT_EQ(FakeSdkCallCount(), 0);
            break;
        }
        case 2:
            EXPECT_EQ(status, static_cast<int>(0x80004005u));
            EXPECT_NE(in.sdk_module(), nullptr) << "the library stays loaded";
            EXPECT_EQ(FakeSdkModuleLoaded(), 1);
            EXPECT_EQ(texts, (std::vector<std::string>{"GetProcAddress SetDLLAccessPath failed~",
                                                       fakesdk::ExecutableFolder()}));
            EXPECT_EQ(FakeSdkCallCount(), 0);
            break;
        case 3:
            EXPECT_EQ(status, FAKESDK_FAILING_ACCESS_PATH_STATUS) << "returned unchanged";
            EXPECT_NE(in.sdk_module(), nullptr);
            EXPECT_EQ(texts, std::vector<std::string>{fakesdk::ExecutableFolder()}) << "no trace of its own";
            EXPECT_EQ(fakesdk::Calls(), std::vector<std::string>{"Module.SetDLLAccessPath(bytes=106)"})
                << "HXTCreateJobFactory is not called";
            break;
        case 4:
            EXPECT_EQ(status, static_cast<int>(0x80004005u));
            EXPECT_NE(in.sdk_module(), nullptr);
            EXPECT_EQ(texts, (std::vector<std::string>{"GetProcAddress HXTCreateJobFactory failed~",
                                                       fakesdk::ExecutableFolder()}));
            // Unlike in variant 2, the access path has been set by the time the lookup fails, so
            // one call is recorded.
            EXPECT_EQ(fakesdk::Calls(), std::vector<std::string>{"Module.SetDLLAccessPath(bytes=106)"});
            break;
    }

    // Shutdown gives the library back.
    EXPECT_EQ(in.Shutdown(), 0);
    // Variants 1 and 5 come here with nothing loaded, and Shutdown must return 0 for them too.
    EXPECT_EQ(in.sdk_module(), nullptr);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
}

TEST_P(Loader, EncodeStopsAtSetupDLLPathsAndUnloads) {
    TraceRecorder traces;
    CVantrope encoder;
    CVantropeInternals in(encoder);
    EXPECT_EQ(encoder.Encode(1, nullptr), 0);
    EXPECT_EQ(encoder.GetFailedStep(), error_code::kStepSetupDllPaths);
    EXPECT_TRUE(traces.Contains("SetupDLLPaths failed!"));
    EXPECT_FALSE(traces.Contains("InitializeLogSystem failed!"));
    EXPECT_EQ(encoder.DetectEncodeDone(), 1);
    // The test calls no Shutdown, yet the module must be gone even in variants 2 to 4, where
    // SetupDLLPaths by itself leaves it loaded.
    EXPECT_EQ(in.sdk_module(), nullptr);
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
}

// The questions load the SDK as Encode does, so they fail where it fails,
// with the loader's words, and leave nothing loaded.
TEST_P(Loader, QuestionsFailAsLoadingDoesAndLeaveNothingLoaded) {
    TraceRecorder traces;
    CVantrope encoder;
    int width = 0;
    int height = 0;
    EXPECT_EQ(encoder.GetAudienceCount(), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kQuestionSdkLoad);
    EXPECT_TRUE(traces.Contains("GetAudienceCount failed: the producer SDK could not be loaded!"));
    EXPECT_EQ(encoder.GetCodedVideoSize(nullptr, 320, 240, &width, &height), 0);
    EXPECT_EQ(encoder.GetLastError(), error_code::kQuestionSdkLoad);
    EXPECT_EQ(width, 0);
    if (kVariant == 1 || kVariant == kBroken) {
        const std::string said = "LoadLibrary error: ";
        EXPECT_TRUE(traces.Contains(said + encoder.GetFailureReason())) << "the host reads the loader's words";
        EXPECT_NE(std::string(encoder.GetFailureReason()), "");
    } else {
        // Variants 2 to 4 do load the library, so the system's loader has no complaint to pass on.
        EXPECT_STREQ(encoder.GetFailureReason(), "") << "the library's own exports name no words";
    }
    EXPECT_EQ(FakeSdkModuleLoaded(), 0);
    EXPECT_EQ(FakeSdkLiveObjects(nullptr), 0);
}

// gtest accepts only letters, digits and underscores in these names and needs them unique. The
// three tests run once per entry: fifteen runs for the five broken files, three for any other
// variant.
INSTANTIATE_TEST_SUITE_P(Variant, Loader, ::testing::ValuesIn(SdkFiles()),
                         [](const ::testing::TestParamInfo<BrokenSdkFile>& info) { return info.param.name; });

}  // namespace
