/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Copies host text into a fixed UTF-16 field without ever writing past it. */
#ifndef VANTROPEU_ENCODER_TEXT_FIELD_H
#define VANTROPEU_ENCODER_TEXT_FIELD_H

#include <cstddef>

#include "../../include/vantropeu.h"

namespace text_field {

enum class CopyResult { kCopied, kEmpty, kTooLong };

// Copies `text` with its terminator into `field` of `units` units, or leaves
// the field untouched when the text is null, empty or does not fit.
CopyResult Copy(VtChar* field, std::size_t units, const VtChar* text);

template <std::size_t N>
CopyResult Copy(VtChar (&field)[N], const VtChar* text) {
    return Copy(field, N, text);
}

}  // namespace text_field

#endif
