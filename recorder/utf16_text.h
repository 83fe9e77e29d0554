/*
 * Conversion between the command line's UTF-8 text and the UTF-16 text
 * (VtChar) of the library's interface.
 */
#ifndef VANTROPEU_RECORDER_UTF16_TEXT_H
#define VANTROPEU_RECORDER_UTF16_TEXT_H

#include <string>

#include "vantropeu.h"

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const VtChar* text);

#endif
