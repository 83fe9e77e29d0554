/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "search_paths.h"

#include <cstdio>
#include <cstring>

#include "producer_vocabulary.h"

namespace sdk_paths {

namespace {

struct Entry {
    const char* key;
    const char* folder;
};

constexpr Entry kEntries[] = {
    {producer::search_path::kPlugins, ".\\real\\plugins"},
    {producer::search_path::kCodecs, ".\\real\\codecs"},
    {producer::search_path::kTools, ".\\real\\tools"},
    {producer::search_path::kCommon, ".\\real\\common"},
};

constexpr const char* kPrefix = ".\\";

}  // namespace

std::size_t BuildSearchPathBlock(char (&block)[kBlockBytes]) {
    // These zeros supply the empty entry that ends the block; nothing below writes it.
    std::memset(block, 0, sizeof block);
    std::size_t offset = 0;
    for (const Entry& entry : kEntries) {
        const int written =
            std::snprintf(block + offset, sizeof block - offset, "%s=%s%s", entry.key, kPrefix, entry.folder);
        // snprintf returns the length without the terminator, hence the one added. It returns the
        // full length even for text it had to cut, so the offset is right only while the whole
        // table fits in kBlockBytes.
        offset += static_cast<std::size_t>(written) + 1;  // behind the entry's terminator
    }
    return offset + 1;  // the empty entry that ends the block
}

}  // namespace sdk_paths
