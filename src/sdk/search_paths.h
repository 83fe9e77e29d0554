/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The search-path block handed to the SDK's "SetDLLAccessPath":
 * four "%s=%s%s" entries back to back, each zero-terminated, ended by an
 * empty entry, in a zero-filled buffer of 260 bytes. The entries are text
 * for the SDK, backslashes included, on every platform.
 */
#ifndef VANTROPEU_SDK_SEARCH_PATHS_H
#define VANTROPEU_SDK_SEARCH_PATHS_H

#include <cstddef>

namespace sdk_paths {

constexpr std::size_t kBlockBytes = 260;

// Fills `block` and returns the bytes the block takes (106), final zero included.
std::size_t BuildSearchPathBlock(char (&block)[kBlockBytes]);

}  // namespace sdk_paths

#endif
