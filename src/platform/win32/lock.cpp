/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Critical sections. */
#include <windows.h>

#include "../platform.h"

// Wraps a critical section behind a pointer: CreateLock must come first and DestroyLock last, with
// no thread inside, and a thread that enters repeatedly must leave as often.
struct VtLock {
    CRITICAL_SECTION section;
};

namespace platform {

VtLock* CreateLock() {
    auto* lock = new VtLock;
    ::InitializeCriticalSection(&lock->section);
    return lock;
}

void EnterLock(VtLock* lock) { ::EnterCriticalSection(&lock->section); }
void LeaveLock(VtLock* lock) { ::LeaveCriticalSection(&lock->section); }

void DestroyLock(VtLock* lock) {
    ::DeleteCriticalSection(&lock->section);
    delete lock;
}

}  // namespace platform
