/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "names.h"

#include "producer_vocabulary.h"

namespace sdk_names {

namespace {

template <typename Unit>
unsigned int Folded(Unit unit) {
    auto value = static_cast<unsigned int>(unit);
    // Plain char may be signed, so a byte above 0x7F would widen to a huge unsigned value; the
    // mask brings it back to the range 0 to 255.
    if constexpr (sizeof(Unit) == 1) {
        value &= 0xFFu;
    }
    return value >= 'A' && value <= 'Z' ? value + ('a' - 'A') : value;
}

bool WideEqualsIgnoringCase(const VtChar* text, const char* ascii) {
    for (; *text != 0 && *ascii != '\0'; ++text, ++ascii) {
        if (Folded(*text) != Folded(*ascii)) {
            return false;
        }
    }
    // The loop also stops when just one text runs out, so both must be at their end:
    // "sharpslideshow" against "sharp" stops at the second 's' and is unequal.
    return *text == 0 && *ascii == '\0';
}

}  // namespace

const char* VideoModeFor(const VtChar* picture_quality) {
    using namespace producer::video_mode;
    // Null and empty give the normal mode, while a name that matches no row falls through to the
    // sharp one.
    if (picture_quality == nullptr || picture_quality[0] == 0) return kNormal;
    if (WideEqualsIgnoringCase(picture_quality, "normal")) return kNormal;
    if (WideEqualsIgnoringCase(picture_quality, "smooth")) return kSmooth;
    if (WideEqualsIgnoringCase(picture_quality, "sharp")) return kSharp;
    if (WideEqualsIgnoringCase(picture_quality, "sharpslideshow")) return kSharp;
    return kSharp;
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (Folded(*a) != Folded(*b)) {
            return false;
        }
    }
    return *a == '\0' && *b == '\0';
}

}  // namespace sdk_names
