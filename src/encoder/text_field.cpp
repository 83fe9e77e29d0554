/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "text_field.h"

namespace text_field {

CopyResult Copy(VtChar* field, std::size_t units, const VtChar* text) {
    if (text == nullptr || text[0] == 0) {
        return CopyResult::kEmpty;
    }
    std::size_t length = 0;
    while (text[length] != 0) {
        // The terminator needs a unit too: a field of 64 takes 63 units of text, and the 64th ends
        // the scan.
        if (++length >= units) {
            return CopyResult::kTooLong;
        }
    }
    // Index length is the terminator, hence the inclusive bound.
    for (std::size_t i = 0; i <= length; ++i) {
        field[i] = text[i];
    }
    return CopyResult::kCopied;
}

}  // namespace text_field
