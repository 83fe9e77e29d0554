// The platform layer: the services the library relies on behave alike on
// every platform.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/platform.h"
#include "support/poll.h"

namespace {

std::atomic<bool> g_release{false};

unsigned int VT_STDCALL WaitForRelease(void* ran) {
    while (!g_release.load()) {
        platform::Sleep(1);
    }
    static_cast<std::atomic<bool>*>(ran)->store(true);
    return 0;
}

TEST(Platform, AThreadIsPolledRunningUntilItHasEnded) {
    std::atomic<bool> ran{false};
    g_release = false;
    platform::ThreadHandle thread = platform::CreateThread(&WaitForRelease, &ran);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(platform::ThreadHasEnded(thread));
    g_release = true;
    EXPECT_TRUE(PollUntil([&] { return platform::ThreadHasEnded(thread); }));
    platform::WaitThread(thread);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(platform::ThreadHasEnded(thread));
    platform::CloseThread(thread);
}

TEST(Platform, AnsiConversionReplacesWhatTheCodePageCannotHold) {
    const VtChar text[] = {'a', 0xD800, 'b', 0};  // a lone surrogate has no narrow form
    char out[16];
    ASSERT_EQ(platform::ToAnsi(text, out, sizeof out), 4);
    EXPECT_STREQ(out, "a?b");
    EXPECT_EQ(platform::ToAnsi(text, out, 3), 0) << "no room for the terminator";
}

TEST(Platform, TheExecutablePathNamesThisProgram) {
    const platform::VtString path = platform::ExecutablePath();
    const size_t separator = path.find_last_of(platform::PathSeparator());
    ASSERT_NE(separator, platform::VtString::npos);
    const platform::VtString name = path.substr(separator + 1);
    const platform::VtString expected = {'v', 'a', 'n', 't', 'r', 'o', 'p', 'e', 'u', '_', 't', 'e', 's', 't', 's'};
    EXPECT_EQ(name.substr(0, expected.size()), expected);
}

TEST(Platform, AMissingLibraryIsNotLoadedAndTheLoaderSaysWhy) {
    platform::VtString path = platform::ExecutablePath();
    path += {'.', 'm', 'i', 's', 's', 'i', 'n', 'g'};
    EXPECT_EQ(platform::LoadLibraryAt(path), nullptr);
    EXPECT_FALSE(platform::LastLoaderError().empty());
}

}  // namespace
