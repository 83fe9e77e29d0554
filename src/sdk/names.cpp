#include "names.h"

namespace sdk_names {

namespace {

template <typename Unit>
unsigned int Folded(Unit unit) {
    auto value = static_cast<unsigned int>(unit);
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
    return *text == 0 && *ascii == '\0';
}

}  // namespace

const char* VideoModeFor(const VtChar* picture_quality) {
    if (picture_quality == nullptr || picture_quality[0] == 0) return "normal";
    if (WideEqualsIgnoringCase(picture_quality, "normal")) return "normal";
    if (WideEqualsIgnoringCase(picture_quality, "smooth")) return "smooth";
    if (WideEqualsIgnoringCase(picture_quality, "sharp")) return "sharp";
    if (WideEqualsIgnoringCase(picture_quality, "sharpslideshow")) return "sharp";
    return "sharp";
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
