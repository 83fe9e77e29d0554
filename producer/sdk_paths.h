/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Where the SDK finds its files. The host hands a block of KEY=folder
 * entries to SetDLLAccessPath; relative folders are taken from the host
 * executable's folder, with either separator. Without that call the folders
 * default to those beside the SDK library's own tools folder.
 */
#ifndef VANTROPEU_PRODUCER_SDK_PATHS_H
#define VANTROPEU_PRODUCER_SDK_PATHS_H

#include <string>

namespace encsession::sdk_paths {

// Reads a block of zero-terminated entries ended by an empty entry. False
// when an entry has no '=' or the block is null.
bool SetFromBlock(const char* block);

// The folder of a key, absolute; the default when the host named none.
std::string Folder(const std::string& key);

// The "real" folder: the parent of the tools folder.
std::string RealFolder();

// A folder named by the host: relative to the real folder when relative.
std::string ResolveInReal(const std::string& path);

// Helpers shared with the tests.
std::string ExecutableFolder();
std::string Normalise(const std::string& path);

}  // namespace encsession::sdk_paths

#endif
