/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Libraries over dlopen: the SDK is opened by its full path, once its file
 * holds all that its headers say dlopen will map. */
#include <dlfcn.h>

#include "../platform.h"
#include "library_image.h"

namespace platform {

namespace {
thread_local std::string g_last_loader_error;
}

ModuleHandle LoadLibraryAt(const VtString& full_path) {
    char narrow[4096];
    if (ToAnsi(full_path.c_str(), narrow, sizeof narrow) == 0) {
        g_last_loader_error = "path too long";
        return nullptr;
    }
    const std::string defect = ImageFileDefect(narrow);
    if (!defect.empty()) {
        g_last_loader_error = defect;
        return nullptr;
    }
    void* module = dlopen(narrow, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        g_last_loader_error = error != nullptr ? error : "unknown loader error";
    }
    return module;
}

std::string LastLoaderError() { return g_last_loader_error; }

void* GetExport(ModuleHandle module, const char* name) { return dlsym(module, name); }

void FreeLibrary(ModuleHandle module) { dlclose(module); }

}  // namespace platform
