/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Executable path and current directory over /proc and chdir. */
#include <limits.h>
#include <unistd.h>

#include <string_view>

#include "../platform.h"
#include "utf_text.h"

namespace platform {

// Asks the system for the executable's path and the working directory, widening the UTF-8 answers
// to UTF-16, and narrows a folder name before changing to it. Failures come back as an empty
// string or false.
VtString ExecutablePath() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return VtString();
    }
    // readlink writes no terminator, so the text's end comes from the returned length.
    return utf::Utf8ToUtf16<VtChar>(std::string_view(path, static_cast<size_t>(length)));
}

VtChar PathSeparator() { return u'/'; }

VtString SdkLibraryFileName() { return u"encsession.so"; }

bool SetCurrentDirectory(const VtString& folder) {
    char narrow[PATH_MAX];
    if (ToAnsi(folder.c_str(), narrow, sizeof narrow) == 0) {
        return false;
    }
    return chdir(narrow) == 0;
}

VtString CurrentDirectory() {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) {
        return VtString();
    }
    return utf::Utf8ToUtf16<VtChar>(path);
}

}  // namespace platform
