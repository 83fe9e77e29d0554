/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The library's load and unload hooks on Windows. */
#include <windows.h>

#include "../module_hooks.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            module_hooks::OnProcessAttach();
            break;
        case DLL_PROCESS_DETACH:
            module_hooks::OnProcessDetach();
            break;
        default:
            break;
    }
    return TRUE;
}
