/*
 * UTF-8 <-> UTF-16. Malformed UTF-8 bytes become U+FFFD so that a file name
 * is never cut short silently.
 */
#include "utf16_text.h"

namespace {

// Converts text both ways one code point at a time, with a char32_t as the middle form. Towards
// UTF-16, a decoder consumes one to four bytes and the caller splits large values into surrogate
// pairs; towards UTF-8, pairs are joined first and then written as bytes. Both directions put this
// constant in place of what they reject.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at text[i] and advances i.
char32_t DecodeUtf8(const std::string& text, size_t& i) {
    // Consuming the lead byte before any check guarantees progress, so the caller's loop ends even
    // on malformed input.
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    int continuation = 0;
    char32_t code = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) { code = lead & 0x1F; continuation = 1; }
    else if ((lead & 0xF0) == 0xE0) { code = lead & 0x0F; continuation = 2; }
    else if ((lead & 0xF8) == 0xF0) { code = lead & 0x07; continuation = 3; }
    else return kReplacement;
    for (int k = 0; k < continuation; ++k) {
        // The offending byte is not consumed, so it is decoded next as a lead: C3 41 gives U+FFFD,
        // then 'A'.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return kReplacement;
        }
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // Four-byte forms can hold values up to 0x1FFFFF, which surrogate pairs cannot express.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    return code;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        char32_t code = DecodeUtf8(text, i);
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, giving D83D and DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (code >> 10));
            out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const VtChar* text) {
    std::string out;
    if (text == nullptr) return out;
    for (; *text != 0; ++text) {
        char32_t code = static_cast<char16_t>(*text);
        // Reading text[1] stays within the string: *text is not the terminator, so at least that
        // follows.
        if (code >= 0xD800 && code <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[1]) - 0xDC00);
            ++text;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        AppendUtf8(out, code);
    }
    return out;
}
