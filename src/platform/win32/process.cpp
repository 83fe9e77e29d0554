/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Executable path and current directory. */
#include <windows.h>
// windows.h maps SetCurrentDirectory to its A or W form; the seam's own
// function keeps its plain name.
#undef SetCurrentDirectory

#include "../platform.h"

namespace platform {

VtString ExecutablePath() {
    wchar_t path[MAX_PATH] = {0};
    DWORD length = ::GetModuleFileNameW(::GetModuleHandleW(nullptr), path, MAX_PATH);
    return VtString(path, length);
}

VtChar PathSeparator() { return L'\\'; }

VtString SdkLibraryFileName() { return L"encsession.dll"; }

bool SetCurrentDirectory(const VtString& folder) { return ::SetCurrentDirectoryW(folder.c_str()) != 0; }

VtString CurrentDirectory() {
    wchar_t path[MAX_PATH + 1] = {0};
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, path);
    return VtString(path, length);
}

}  // namespace platform
