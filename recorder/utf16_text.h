/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Conversion between the command line's UTF-8 text and the UTF-16 text
 * (VtChar) of the library's interface, by the rule of utf_text.h: malformed
 * UTF-8 becomes U+FFFD, so that a file name is never cut short silently.
 */
#ifndef VANTROPEU_RECORDER_UTF16_TEXT_H
#define VANTROPEU_RECORDER_UTF16_TEXT_H

#include <string>

#include "utf_text.h"
#include "vantropeu.h"

inline std::u16string Utf8ToUtf16(const std::string& text) { return utf::Utf8ToUtf16<char16_t>(text); }
inline std::string Utf16ToUtf8(const VtChar* text) { return utf::Utf16ToUtf8(text); }

#endif
