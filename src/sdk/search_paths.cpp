#include "search_paths.h"

#include <cstdio>
#include <cstring>

namespace sdk_paths {

namespace {

struct Entry {
    const char* key;
    const char* folder;
};

constexpr Entry kEntries[] = {
    {"DT_Plugins", ".\\real\\plugins"},
    {"DT_Codecs", ".\\real\\codecs"},
    {"DT_EncSDK", ".\\real\\tools"},
    {"DT_Common", ".\\real\\common"},
};

constexpr const char* kPrefix = ".\\";

}  // namespace

std::size_t BuildSearchPathBlock(char (&block)[kBlockBytes]) {
    std::memset(block, 0, sizeof block);
    std::size_t offset = 0;
    for (const Entry& entry : kEntries) {
        const int written =
            std::snprintf(block + offset, sizeof block - offset, "%s=%s%s", entry.key, kPrefix, entry.folder);
        offset += static_cast<std::size_t>(written) + 1;  // behind the entry's terminator
    }
    return offset + 1;  // the empty entry that ends the block
}

}  // namespace sdk_paths
