/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Wake-up signals over a Windows condition variable and slim reader/writer
 * lock; waits are timed on the tick count, which only moves forward. */
#include <windows.h>

#include "../platform.h"

// Wakes waiting threads through a counter kept under a lock. A waiter takes SignalCount, looks at
// its own condition, then hands that count to WaitSignal; a raise in between has changed the
// count, so the wait returns at once and no wake-up is lost. RaiseSignal wakes every waiter, and
// the signal may be destroyed only when no thread uses it.
struct VtSignal {
    SRWLOCK lock;
    CONDITION_VARIABLE changed;
    unsigned int count;
};

namespace platform {

VtSignal* CreateSignal() {
    auto* signal = new VtSignal;
    ::InitializeSRWLock(&signal->lock);
    ::InitializeConditionVariable(&signal->changed);
    signal->count = 0;
    return signal;
}

unsigned int SignalCount(VtSignal* signal) {
    ::AcquireSRWLockExclusive(&signal->lock);
    const unsigned int count = signal->count;
    ::ReleaseSRWLockExclusive(&signal->lock);
    return count;
}

void RaiseSignal(VtSignal* signal) {
    ::AcquireSRWLockExclusive(&signal->lock);
    ++signal->count;
    ::ReleaseSRWLockExclusive(&signal->lock);
    ::WakeAllConditionVariable(&signal->changed);
}

void WaitSignal(VtSignal* signal, unsigned int seen, unsigned int longest_ms) {
    const ULONGLONG until = ::GetTickCount64() + longest_ms;
    ::AcquireSRWLockExclusive(&signal->lock);
    // The sleep gives up the lock and retakes it before returning. A wake-up without a raise goes
    // round again with only the time left until the deadline.
    while (signal->count == seen) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= until ||
            !::SleepConditionVariableSRW(&signal->changed, &signal->lock, static_cast<DWORD>(until - now), 0)) {
            break;
        }
    }
    ::ReleaseSRWLockExclusive(&signal->lock);
}

void DestroySignal(VtSignal* signal) { delete signal; }

}  // namespace platform
