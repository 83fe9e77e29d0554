/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library file checked against its own ELF headers before dlopen maps
 * it: a mapping that reaches past the file's end faults (SIGBUS) on first
 * touch, inside the loader, instead of failing the load.
 */
#ifndef VANTROPEU_PLATFORM_POSIX_LIBRARY_IMAGE_H
#define VANTROPEU_PLATFORM_POSIX_LIBRARY_IMAGE_H

#include <string>

namespace platform {

// Why the ELF file at `path` must not reach dlopen ("<path> is truncated:
// segment 1 ends at byte N, the file has M"), or "" when everything that
// dlopen reads or maps lies within the file. A file that cannot be opened,
// or that is no ELF file of this process's class, is left to dlopen, which
// refuses it with a reason of its own before it maps anything.
std::string ImageFileDefect(const char* path);

}  // namespace platform

#endif
