/* UTF-16 to UTF-8 and back. A lone surrogate has no UTF-8 form: it becomes '?',
 * as WideCharToMultiByte puts the default character for what the code page
 * cannot hold. */
#include "../platform.h"
#include "utf.h"

namespace platform {

namespace {

// Encodes one code point; returns the byte count.
int EncodeUtf8(char32_t point, char* out) {
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

}  // namespace

int ToAnsi(const VtChar* text, char* out, int out_size) {
    if (text == nullptr || out == nullptr || out_size <= 0) {
        return 0;
    }
    int written = 0;
    for (const VtChar* unit = text; *unit != 0; ++unit) {
        char32_t point = *unit;
        if (point >= 0xD800 && point <= 0xDBFF && unit[1] >= 0xDC00 && unit[1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (unit[1] - 0xDC00);
            ++unit;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = u'?';
        }
        char encoded[4];
        int length = EncodeUtf8(point, encoded);
        if (written + length + 1 > out_size) {
            return 0;
        }
        for (int i = 0; i < length; ++i) {
            out[written++] = encoded[i];
        }
    }
    out[written++] = '\0';
    return written;
}

VtString Utf8ToUtf16(const std::string& text) {
    VtString result;
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t point = 0xFFFD;
        size_t length = 1;
        if (byte < 0x80) {
            point = byte;
        } else if ((byte >> 5) == 0x6) {
            length = 2;
            point = byte & 0x1F;
        } else if ((byte >> 4) == 0xE) {
            length = 3;
            point = byte & 0x0F;
        } else if ((byte >> 3) == 0x1E) {
            length = 4;
            point = byte & 0x07;
        } else {
            length = 0;
        }
        if (length == 0 || i + length > text.size()) {
            result.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) {
                valid = false;
                break;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if (!valid) {
            result.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += length;
        if (point >= 0x10000) {
            point -= 0x10000;
            result.push_back(static_cast<VtChar>(0xD800 + (point >> 10)));
            result.push_back(static_cast<VtChar>(0xDC00 + (point & 0x3FF)));
        } else {
            result.push_back(static_cast<VtChar>(point));
        }
    }
    return result;
}

}  // namespace platform
