/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Names handed to the SDK that follow from the host's settings: the video
 * mode for a picture-quality name, and the letter-case-blind comparison of
 * audience names.
 */
#ifndef VANTROPEU_SDK_NAMES_H
#define VANTROPEU_SDK_NAMES_H

#include "../../include/vantropeu.h"

namespace sdk_names {

// "normal", "smooth" or "sharp" for a picture-quality name, from the
// table of picture qualities, compared ignoring letter case, first row first.
const char* VideoModeFor(const VtChar* picture_quality);

// Narrow texts equal when ASCII letter case is ignored.
bool EqualIgnoringCase(const char* a, const char* b);

}  // namespace sdk_names

#endif
