/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * UTF-8 to UTF-16 and back, with one rule for what does not convert, shared
 * by the library's POSIX platform layer, the recorder and the tests:
 *   - UTF-16 to UTF-8: a surrogate that is not half of a pair (a high one
 *     without a low one after it, a low one without a high one before it)
 *     becomes '?', the default character that the Windows build's own
 *     conversion puts for what the code page cannot hold, so that a narrow
 *     name reads the same on both platforms;
 *   - UTF-8 to UTF-16: the longest start of a sequence that cannot go on to
 *     a well-formed one (a stray continuation byte, a lead byte cut short, an
 *     overlong form, an encoded surrogate, a code point above U+10FFFF)
 *     becomes one U+FFFD, and decoding goes on at the byte after it.
 * Header-only and built on the standard library alone, so that each of its
 * users includes it without including another.
 */
#ifndef VANTROPEU_UTF_UTF_TEXT_H
#define VANTROPEU_UTF_UTF_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace utf {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kNoNarrowForm = '?';

// The code point of the sequence at text[i], i moved past it; kReplacement
// for a sequence that is not well formed, i moved past its longest start.
// Each lead byte admits its own range of second bytes: that range shuts out
// the overlong forms, the surrogates and what lies above U+10FFFF.
inline char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t point = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 1; k < length; ++k, low = 0x80, high = 0xBF) {
        if (i >= text.size() || byte(i) < low || byte(i) > high) return kReplacement;
        point = (point << 6) | (byte(i++) & 0x3F);
    }
    return point;
}

inline void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Unit: any 16-bit code unit (char16_t, Windows' wchar_t, VtChar).
template <typename Unit = char16_t>
std::basic_string<Unit> Utf8ToUtf16(std::string_view text) {
    std::basic_string<Unit> out;
    for (size_t i = 0; i < text.size();) {
        char32_t point = DecodeUtf8(text, i);
        if (point >= 0x10000) {
            point -= 0x10000;
            out += static_cast<Unit>(0xD800 | (point >> 10));
            out += static_cast<Unit>(0xDC00 | (point & 0x3FF));
        } else {
            out += static_cast<Unit>(point);
        }
    }
    return out;
}

// text ends at its first zero unit; a null text is empty.
template <typename Unit>
std::string Utf16ToUtf8(const Unit* text) {
    const auto unit = [](Unit value) { return static_cast<char32_t>(static_cast<char16_t>(value)); };
    const auto is_high = [](char32_t point) { return point >= 0xD800 && point <= 0xDBFF; };
    const auto is_low = [](char32_t point) { return point >= 0xDC00 && point <= 0xDFFF; };
    std::string out;
    if (text == nullptr) return out;
    for (; *text != 0; ++text) {
        char32_t point = unit(*text);
        if (is_high(point) && is_low(unit(text[1]))) {
            point = 0x10000 + ((point - 0xD800) << 10) + (unit(text[1]) - 0xDC00);
            ++text;
        } else if (is_high(point) || is_low(point)) {
            point = static_cast<char32_t>(kNoNarrowForm);
        }
        AppendUtf8(out, point);
    }
    return out;
}

}  // namespace utf

#endif
