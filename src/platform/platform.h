/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The platform seam: every operating-system service the library calls, one
 * line each. src/platform/win32 implements it with the real Windows calls;
 * src/platform/posix stands in for them on Linux. The build picks the folder.
 * Shared code owns all state; these functions only create, wait and close.
 */
#ifndef VANTROPEU_PLATFORM_PLATFORM_H
#define VANTROPEU_PLATFORM_PLATFORM_H

#include <string>

#include "../../include/vantropeu_types.h"

// A critical section.
struct VtLock;
// A wake-up signal: a condition variable with its own lock and a count of
// raises.
struct VtSignal;

namespace platform {

using VtString = std::basic_string<VtChar>;
using ThreadHandle = void*;
using ModuleHandle = void*;
using ThreadProc = unsigned int(VANTROPEU_STDCALL*)(void* argument);

// Threads: default stack, starting at once. Null when it cannot be created.
ThreadHandle CreateThread(ThreadProc procedure, void* argument);
// Waits without time-out until the thread has ended.
void WaitThread(ThreadHandle thread);
// Zero time-out poll: true only when the thread has ended.
bool ThreadHasEnded(ThreadHandle thread);
// Gives the handle back; the thread itself is not touched.
void CloseThread(ThreadHandle thread);

// Critical sections.
VtLock* CreateLock();
void EnterLock(VtLock* lock);
void LeaveLock(VtLock* lock);
void DestroyLock(VtLock* lock);

// Wake-up signals. A waiter reads the count, tests its own condition, and
// then waits on the count it read: a raise between its test and its wait is
// never lost. Every raise wakes every waiter; each tests its condition again.
VtSignal* CreateSignal();
unsigned int SignalCount(VtSignal* signal);
void RaiseSignal(VtSignal* signal);
// Returns once the count differs from `seen`, or after `longest_ms`.
void WaitSignal(VtSignal* signal, unsigned int seen, unsigned int longest_ms);
void DestroySignal(VtSignal* signal);

void Sleep(unsigned int milliseconds);
// Milliseconds of a clock that only moves forward, from an arbitrary start:
// for measuring how long a wait has lasted.
unsigned long long MonotonicMs();
// The same clock in microseconds: for the feed's statistics of rates and waits.
unsigned long long MonotonicUs();

// The debugger output (OutputDebugStringW); nothing on POSIX.
void DebugOutput(const VtChar* text);

// Libraries: loads the file at a full path, its own dependencies resolved
// from its folder. Null on failure; then LastLoaderError says why.
ModuleHandle LoadLibraryAt(const VtString& full_path);
std::string LastLoaderError();
void* GetExport(ModuleHandle module, const char* name);
void FreeLibrary(ModuleHandle module);

// Full file name of the host process's executable.
VtString ExecutablePath();
// Folder separator of file names: '\\' on Windows, '/' on POSIX.
VtChar PathSeparator();
// File name of the producer SDK library inside real/tools.
VtString SdkLibraryFileName();

bool SetCurrentDirectory(const VtString& folder);
VtString CurrentDirectory();

// UTF-16 to the ANSI code page (CP_ACP on Windows, UTF-8 on POSIX) into a
// buffer of out_size bytes, terminator included. What the code page cannot
// represent becomes '?'. Returns the bytes written with the terminator, or 0
// when the text does not fit.
int ToAnsi(const VtChar* text, char* out, int out_size);
// The ANSI code page to UTF-16, for text that comes from the SDK; on POSIX
// what is no well-formed UTF-8 becomes U+FFFD. A null text is empty.
VtString FromAnsi(const char* text);

}  // namespace platform

// The drawing calls of the preview (Windows USER, GDI and DrawDib).
#include "gdi.h"

#endif
