/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library file checked against its own PE headers before the loader
 * maps it, so that a cut or damaged file is refused with a reason that says
 * what is wrong with it.
 */
#ifndef VANTROPEU_PLATFORM_WIN32_LIBRARY_IMAGE_H
#define VANTROPEU_PLATFORM_WIN32_LIBRARY_IMAGE_H

#include <string>

#include "../platform.h"

namespace platform {

// Why the PE file at `path` must not reach the loader ("<path> is
// truncated: section 2 (.data) ends at byte N, the file has M"), or "" when
// its headers and every section's raw data lie within the file. A file that
// cannot be opened, or that is no PE file, is left to the loader, which
// refuses it with a reason of its own.
std::string ImageFileDefect(const VtString& path);

}  // namespace platform

#endif
