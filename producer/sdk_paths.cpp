/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sdk_paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>

#include "producer_vocabulary.h"

namespace encsession::sdk_paths {

namespace {

// Resolves folders by key from a table the host fills, or from the library's own location when a
// key is missing. SetFromBlock makes each entry absolute against the executable's folder and swaps
// the whole table in; Folder reads it under the same mutex, and RealFolder and ResolveInReal build
// on Folder.
std::mutex g_mutex;
std::map<std::string, std::string> g_folders;

// Works on the text alone: "/opt/real" gives "/opt", "/opt" gives "/", and a bare name gives ".".
std::string Parent(const std::string& path) {
    const std::string::size_type cut = path.find_last_of('/');
    if (cut == std::string::npos) {
        return ".";
    }
    return cut == 0 ? "/" : path.substr(0, cut);
}

// The folder that holds this library: real/tools in an installation.
std::string SdkFolder() {
    Dl_info info{};
    // Looking up this function's own address finds the library that contains it, not the host's
    // executable.
    if (dladdr(reinterpret_cast<void*>(&SdkFolder), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    return Parent(info.dli_fname);
}

std::string FromExecutable(const std::string& path) {
    const std::string normal = Normalise(path);
    if (!normal.empty() && normal[0] == '/') {
        return normal;
    }
    return ExecutableFolder() + "/" + normal;
}

}  // namespace

std::string Normalise(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

std::string ExecutableFolder() {
    char path[PATH_MAX + 1] = {0};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) {
        return ".";
    }
    // readlink adds no terminator, so the length it returns bounds the string.
    return Parent(std::string(path, static_cast<std::size_t>(length)));
}

bool SetFromBlock(const char* block) {
    if (block == nullptr) {
        return false;
    }
    // Filled aside, so that a malformed entry leaves the earlier folders in force. A repeated key
    // keeps its last folder.
    std::map<std::string, std::string> folders;
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const char* equals = std::strchr(entry, '=');
        if (equals == nullptr || equals == entry) {
            return false;
        }
        folders[std::string(entry, equals)] = FromExecutable(equals + 1);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folders = std::move(folders);
    return true;
}

std::string Folder(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto found = g_folders.find(key);
        if (found != g_folders.end()) {
            return found->second;
        }
    }
    // The lock is released by now; the defaults need no shared state. A library in /opt/real/tools
    // gives /opt/real here, which an unknown key also gets.
    const std::string real = Parent(SdkFolder());
    if (key == producer::search_path::kTools) {
        return SdkFolder();
    }
    if (key == producer::search_path::kCommon) {
        return real + "/common";
    }
    if (key == producer::search_path::kPlugins) {
        return real + "/plugins";
    }
    if (key == producer::search_path::kCodecs) {
        return real + "/codecs";
    }
    return real;
}

// Follows a tools folder the host named: /a/b gives /a.
std::string RealFolder() { return Parent(Folder(producer::search_path::kTools)); }

std::string ResolveInReal(const std::string& path) {
    const std::string normal = Normalise(path);
    if (!normal.empty() && normal[0] == '/') {
        return normal;
    }
    return RealFolder() + "/" + normal;
}

}  // namespace encsession::sdk_paths
