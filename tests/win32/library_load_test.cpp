/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Vantropeu.dll loaded by name at run time, the way hosts in other languages
// use it: every C function found under its plain name, DllMain's hooks run
// at each load and unload, and every trace text reaches the debugger output.
#include <windows.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fake_sdk_control.h"
#include "vantropeu_c.h"

namespace {

const char* const kCFunctions[] = {
    "VantropeCreate",
    "VantropeDestroy",
    "VantropeSetOutputPath",
    "VantropeSetVideoSize",
    "VantropeSetVideoFps",
    "VantropeSetAudiences",
    "VantropeSetPictureQuality",
    "VantropeSetVideoCodec",
    "VantropeSetPreviewHwnd",
    "VantropeEnablePreview",
    "VantropePushAudioData",
    "VantropePushVideoRGBData",
    "VantropeFlushAudio",
    "VantropeFlushVideo",
    "VantropeEncode",
    "VantropeStop",
    "VantropeDetectEncodeDone",
    "VantropeGetEncodedTimeStamp",
    "VantropeGetLastError",
    "VantropeGetStatistics",
    "VantropeGetFailedStep",
    "VantropeGetFailureReason",
    "VantropeErrorText",
    "VantropeErrorStep",
    "VantropeSetTraceListener",
};

// Texts written with OutputDebugString while no debugger is attached arrive
// as a first-chance exception that a vectored handler sees: the wide form
// (with the text as UTF-16) where the system raises it, else the narrow one.
constexpr DWORD kPrintException = 0x40010006;
constexpr DWORD kPrintExceptionWide = 0x4001000A;

std::mutex g_debugger_mutex;
std::vector<std::string> g_debugger_texts;

std::string Narrow(const wchar_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    }
    return out;
}

LONG CALLBACK CollectDebuggerText(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    std::string text;
    if (record.ExceptionCode == kPrintExceptionWide && record.NumberParameters >= 2) {
        text = Narrow(reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]),
                      static_cast<size_t>(record.ExceptionInformation[0]));
    } else if (record.ExceptionCode == kPrintException && record.NumberParameters >= 2) {
        text.assign(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    } else {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    std::lock_guard<std::mutex> guard(g_debugger_mutex);
    g_debugger_texts.push_back(text);
    // Handled: the system does not raise the narrow form after the wide one.
    return EXCEPTION_CONTINUE_EXECUTION;
}

void ListenTrace(const VtChar* text, void* texts) {
    static_cast<std::vector<std::string>*>(texts)->push_back(Narrow(text, static_cast<size_t>(-1)));
}

// The library loaded by name; its functions found as a foreign host finds them.
class LoadedLibrary : public testing::Test {
protected:
    void SetUp() override {
        library = ::LoadLibraryW(L"Vantropeu.dll");
        ASSERT_NE(library, nullptr) << "error " << ::GetLastError();
    }
    void TearDown() override {
        if (library != nullptr) {
            EXPECT_NE(::FreeLibrary(library), 0);
        }
    }
    template <typename Function>
    Function Find(const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    }

    HMODULE library = nullptr;
};

TEST_F(LoadedLibrary, ExportsEveryCFunctionUnderItsPlainName) {
    for (const char* name : kCFunctions) {
        EXPECT_NE(Find<void (*)()>(name), nullptr) << name;
    }
}

TEST_F(LoadedLibrary, QueuesAfterEveryLoadAndUnload) {
    // Each cycle runs DllMain's attach and detach: the process-wide queues
    // are made afresh at every load, so the producers work each time.
    for (int cycle = 0; cycle < 3; ++cycle) {
        if (cycle > 0) {
            ASSERT_NE(::FreeLibrary(library), 0);
            ASSERT_EQ(::GetModuleHandleW(L"Vantropeu.dll"), nullptr) << "unloaded";
            library = ::LoadLibraryW(L"Vantropeu.dll");
            ASSERT_NE(library, nullptr);
        }
        auto create = Find<decltype(&VantropeCreate)>("VantropeCreate");
        auto set_size = Find<decltype(&VantropeSetVideoSize)>("VantropeSetVideoSize");
        auto encode = Find<decltype(&VantropeEncode)>("VantropeEncode");
        auto push_video = Find<decltype(&VantropePushVideoRGBData)>("VantropePushVideoRGBData");
        auto flush_video = Find<decltype(&VantropeFlushVideo)>("VantropeFlushVideo");
        auto done = Find<decltype(&VantropeDetectEncodeDone)>("VantropeDetectEncodeDone");
        auto last_error = Find<decltype(&VantropeGetLastError)>("VantropeGetLastError");
        auto destroy = Find<decltype(&VantropeDestroy)>("VantropeDestroy");
        ASSERT_TRUE(create && set_size && encode && push_video && flush_video && done && last_error && destroy);

        // A frame reaches the file only through the queues that the load
        // hook made: a video-only encode through the recording test SDK.
        FakeSdkReset();
        VtEncoder* encoder = create();
        ASSERT_NE(encoder, nullptr);
        set_size(encoder, 2, 2);
        ASSERT_EQ(encode(encoder, 0, nullptr), 1) << "cycle " << cycle << ", error " << std::hex << last_error(encoder);
        const unsigned char frame[16] = {0};
        EXPECT_EQ(push_video(encoder, 2, 2, 8, frame), 1) << "cycle " << cycle;
        flush_video(encoder);
        const DWORD deadline = ::GetTickCount() + 20000;
        while (done(encoder) == 0 && ::GetTickCount() < deadline) {
            ::Sleep(1);
        }
        EXPECT_EQ(done(encoder), 1) << "cycle " << cycle;
        EXPECT_EQ(last_error(encoder), 0u);
        EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 2) << "the frame and the end of the stream";
        destroy(encoder);
    }
}

TEST_F(LoadedLibrary, WritesEveryTraceToTheDebuggerOutput) {
    auto set_listener = Find<decltype(&VantropeSetTraceListener)>("VantropeSetTraceListener");
    auto create = Find<decltype(&VantropeCreate)>("VantropeCreate");
    auto set_output_path = Find<decltype(&VantropeSetOutputPath)>("VantropeSetOutputPath");
    auto destroy = Find<decltype(&VantropeDestroy)>("VantropeDestroy");
    ASSERT_TRUE(set_listener && create && set_output_path && destroy);

    std::vector<std::string> listened;
    set_listener(ListenTrace, &listened);
    {
        std::lock_guard<std::mutex> guard(g_debugger_mutex);
        g_debugger_texts.clear();
    }
    PVOID handler = ::AddVectoredExceptionHandler(1, CollectDebuggerText);
    ASSERT_NE(handler, nullptr);
    VtEncoder* encoder = create();
    set_output_path(encoder, nullptr);
    destroy(encoder);
    ::RemoveVectoredExceptionHandler(handler);
    set_listener(nullptr, nullptr);

    ASSERT_EQ(listened.size(), 2u);
    EXPECT_EQ(listened[0].rfind("CVantrope~ sizeof:", 0), 0u);
    EXPECT_EQ(listened[1], "CLorrimat::~CLorrimat");
    std::lock_guard<std::mutex> guard(g_debugger_mutex);
    EXPECT_EQ(g_debugger_texts, listened) << "the debugger sees the same texts, in the same order";
}

}  // namespace
