/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Libraries: the SDK is loaded by its full path, once its file holds all that
 * its headers say, and its own dependencies are resolved from its folder (the
 * altered search path), never from elsewhere. */
#include <windows.h>

#include <cstdio>

#include "../platform.h"
#include "library_image.h"

namespace platform {

namespace {
thread_local std::string g_last_loader_error;
}

ModuleHandle LoadLibraryAt(const VtString& full_path) {
    const std::string defect = ImageFileDefect(full_path);
    if (!defect.empty()) {
        g_last_loader_error = defect;
        return nullptr;
    }
    HMODULE module = ::LoadLibraryExW(full_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        DWORD code = ::GetLastError();
        char text[512] = {0};
        DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
        while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) {
            text[--length] = '\0';
        }
        char line[600];
        std::snprintf(line, sizeof line, "error %lu: %s", static_cast<unsigned long>(code), text);
        g_last_loader_error = line;
    }
    return module;
}

std::string LastLoaderError() { return g_last_loader_error; }

void* GetExport(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeLibrary(ModuleHandle module) { ::FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace platform
