/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* UTF-16 to the POSIX "ANSI code page", UTF-8, and back, by the rule of
 * utf_text.h: a lone surrogate becomes '?', as the Windows build's
 * WideCharToMultiByte puts the default character for what the code page
 * cannot hold; what is no well-formed UTF-8 becomes U+FFFD. */
#include <cstring>
#include <string>

#include "../platform.h"
#include "utf_text.h"

namespace platform {

int ToAnsi(const VtChar* text, char* out, int out_size) {
    if (text == nullptr || out == nullptr || out_size <= 0) {
        return 0;
    }
    const std::string narrow = utf::Utf16ToUtf8(text);
    const int written = static_cast<int>(narrow.size()) + 1;
    if (written > out_size) {
        return 0;
    }
    std::memcpy(out, narrow.c_str(), static_cast<size_t>(written));
    return written;
}

VtString FromAnsi(const char* text) { return text != nullptr ? utf::Utf8ToUtf16<VtChar>(text) : VtString(); }

}  // namespace platform
