/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* UTF-16 to the ANSI code page, where the code page's default character
 * stands in for what it cannot hold, and back. */
#include <windows.h>

#include "../platform.h"

namespace platform {

int ToAnsi(const VtChar* text, char* out, int out_size) {
    if (text == nullptr || out == nullptr || out_size <= 0) {
        return 0;
    }
    return ::WideCharToMultiByte(CP_ACP, 0, text, -1, out, out_size, nullptr, nullptr);
}

VtString FromAnsi(const char* text) {
    if (text == nullptr) {
        return VtString();
    }
    const int units = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 1) {
        return VtString();
    }
    VtString wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], units);
    wide.resize(static_cast<size_t>(units) - 1);
    return wide;
}

}  // namespace platform
