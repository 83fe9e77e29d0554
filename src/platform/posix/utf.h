/* UTF-8, the POSIX "ANSI code page", to and from UTF-16. */
#ifndef VANTROPEU_PLATFORM_POSIX_UTF_H
#define VANTROPEU_PLATFORM_POSIX_UTF_H

#include <string>

#include "../platform.h"

namespace platform {
// Invalid UTF-8 becomes U+FFFD.
VtString Utf8ToUtf16(const std::string& text);
}

#endif
