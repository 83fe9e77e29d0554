/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The platform layer: the services the library relies on behave alike on
// every platform.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/poll.h"

namespace {

// Runs the platform functions for threads, signals, the clock, text conversion, the program's own
// path and library loading, and checks their results. The signal tests block workers in
// WaitSignal; each worker sets an atomic once it returns, and the test polls that with PollUntil
// before it joins. This flag is the gate that holds WaitForRelease: it has to be lowered before
// the thread is created and raised before anyone waits for its end.
std::atomic<bool> g_release{false};

// The argument points at an atomic<bool> owned by the caller, which must outlive the thread. The
// store comes after the loop, so a true value proves that the thread got past the gate.
unsigned int VANTROPEU_STDCALL WaitForRelease(void* ran) {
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
    // The gate is still down, so the thread cannot have ended, whether or not it has begun to run.
    EXPECT_FALSE(platform::ThreadHasEnded(thread));
    g_release = true;
    EXPECT_TRUE(PollUntil([&] { return platform::ThreadHasEnded(thread); }));
    platform::WaitThread(thread);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(platform::ThreadHasEnded(thread));
    platform::CloseThread(thread);
}

// Longer than any test may take: a wait that ends before it was woken.
constexpr unsigned int kLongestSleepMs = 600000;

struct SignalWaiter {
    std::atomic<bool> woken{false};
    std::thread thread;
};

TEST(Platform, ARaiseWakesEveryWaiterLongBeforeItsLongestSleep) {
    VtSignal* signal = platform::CreateSignal();
    std::vector<SignalWaiter> waiters(4);
    std::atomic<int> waiting{0};
    for (SignalWaiter& waiter : waiters) {
        waiter.thread = std::thread([&] {
            // The count is read before `waiting` goes up, so at 4 all waiters hold a count from
            // before the raise. One that has not yet entered WaitSignal still returns, because its
            // count is out of date by then.
            const unsigned int seen = platform::SignalCount(signal);
            ++waiting;
            platform::WaitSignal(signal, seen, kLongestSleepMs);
            waiter.woken = true;
        });
    }
    ASSERT_TRUE(PollUntil([&] { return waiting.load() == 4; }));
    platform::RaiseSignal(signal);
    for (SignalWaiter& waiter : waiters) {
        EXPECT_TRUE(PollUntil([&] { return waiter.woken.load(); }));
        waiter.thread.join();
    }
    platform::DestroySignal(signal);
}

TEST(Platform, ARaiseBetweenTheTestAndTheWaitIsNotLost) {
    VtSignal* signal = platform::CreateSignal();
    const unsigned int seen = platform::SignalCount(signal);
    platform::RaiseSignal(signal);  // after the waiter's look, before its wait
    EXPECT_NE(platform::SignalCount(signal), seen);
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        // `seen` is already stale, so the wait must return by comparing counts; no further raise
        // will come.
        platform::WaitSignal(signal, seen, kLongestSleepMs);
        woken = true;
    });
    EXPECT_TRUE(PollUntil([&] { return woken.load(); }));
    waiter.join();
    platform::DestroySignal(signal);
}

TEST(Platform, AWaitWithoutARaiseEndsAfterItsLongestSleep) {
    VtSignal* signal = platform::CreateSignal();
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        // Nothing raises this signal, so the limit of 5 ms is what ends the wait.
        platform::WaitSignal(signal, platform::SignalCount(signal), 5);
        ended = true;
    });
    EXPECT_TRUE(PollUntil([&] { return ended.load(); }));
    waiter.join();
    platform::DestroySignal(signal);
}

TEST(Platform, TheMonotonicClockNeverGoesBack) {
    unsigned long long last = platform::MonotonicMs();
    for (int i = 0; i < 1000; ++i) {
        const unsigned long long now = platform::MonotonicMs();
        ASSERT_GE(now, last);
        last = now;
    }
    // A clock that stood still would pass the loop above; this asks for a strictly later value.
    const unsigned long long start = platform::MonotonicMs();
    EXPECT_TRUE(PollUntil([&] { return platform::MonotonicMs() > start; })) << "it moves";
}

TEST(Platform, AnsiConversionReplacesWhatTheCodePageCannotHold) {
    const VtChar text[] = {'a', 0xD800, 'b', 0};  // a lone surrogate has no narrow form
    char out[16];
    // The 4 counts the terminator: 'a', '?', 'b' and 0.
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
    // Comparing the prefix alone lets the file name carry an ending such as .exe.
    EXPECT_EQ(name.substr(0, expected.size()), expected);
}

TEST(Platform, AMissingLibraryIsNotLoadedAndTheLoaderSaysWhy) {
    platform::VtString path = platform::ExecutablePath();
    path += {'.', 'm', 'i', 's', 's', 'i', 'n', 'g'};
    EXPECT_EQ(platform::LoadLibraryAt(path), nullptr);
    EXPECT_FALSE(platform::LastLoaderError().empty());
}

}  // namespace
