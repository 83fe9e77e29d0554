/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Threads over CreateThread and WaitForSingleObject. */
#include <windows.h>

#include "../platform.h"

namespace platform {

// Starts threads and waits for, polls or closes them by handle; closing does not stop the thread,
// but the handle can no longer be waited on or polled.
ThreadHandle CreateThread(ThreadProc procedure, void* argument) {
    return ::CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(procedure), argument, 0, nullptr);
}

void WaitThread(ThreadHandle thread) { ::WaitForSingleObject(thread, INFINITE); }

bool ThreadHasEnded(ThreadHandle thread) { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

void CloseThread(ThreadHandle thread) { ::CloseHandle(thread); }

}  // namespace platform
