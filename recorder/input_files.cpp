/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The protocol is the one libavformat picks for the URL
 * (avio_find_protocol_name); each wrapping protocol is then unwrapped as its
 * own opening does it (libavformat's concat.c, subfile.c, cache.c, async.c,
 * crypto.c, hlsproto.c, bluray.c): the wrapped URL follows the protocol's
 * name and a ':' (or a '+', for a nested scheme such as "crypto+file:"),
 * and a subfile's options end at the first ':'.
 */
#include "input_files.h"

#include <cstring>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace {

// A concatf list that names itself, or lists naming lists, end here.
constexpr int kMostNesting = 8;

// What follows the protocol's name and its one separator.
std::string WrappedUrl(const std::string& url, const std::string& protocol) {
    return url.size() > protocol.size() ? url.substr(protocol.size() + 1) : std::string();
}

void Collect(const std::string& url, int depth, std::vector<std::string>& files);

// A concatf list: one URL a line, each read as av_get_token reads it
// (quotes and backslashes escape, surrounding blanks are dropped).
void CollectListed(const std::string& list_url, int depth, std::vector<std::string>& files) {
    std::vector<std::string> lists;
    Collect(list_url, depth, lists);
    files.insert(files.end(), lists.begin(), lists.end());
    for (const std::string& list : lists) {
        std::ifstream in(list, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string listed = text.str();
        const char* cursor = listed.c_str();
        while (*cursor != '\0') {
            cursor += std::strspn(cursor, " \n\t\r");
            if (*cursor == '\0') break;
            char* token = av_get_token(&cursor, "\r\n");
            if (token == nullptr) return;
            Collect(token, depth, files);
            av_free(token);
            if (*cursor != '\0') ++cursor;
        }
    }
}

void Collect(const std::string& url, int depth, std::vector<std::string>& files) {
    if (url.empty() || ++depth > kMostNesting) return;
    const char* found = avio_find_protocol_name(url.c_str());
    if (found == nullptr) return;
    const std::string protocol = found;
    if (protocol == "file") {
        files.push_back(url.rfind("file:", 0) == 0 ? url.substr(5) : url);
    } else if (protocol == "bluray") {
        files.push_back(WrappedUrl(url, protocol));
    } else if (protocol == "concat") {
        std::istringstream parts(WrappedUrl(url, protocol));
        for (std::string part; std::getline(parts, part, '|');) Collect(part, depth, files);
    } else if (protocol == "concatf") {
        CollectListed(WrappedUrl(url, protocol), depth, files);
    } else if (protocol == "subfile") {
        const size_t colon = url.find(':');
        if (colon != std::string::npos) Collect(url.substr(colon + 1), depth, files);
    } else if (protocol == "cache" || protocol == "async" || protocol == "crypto" || protocol == "hls") {
        Collect(WrappedUrl(url, protocol), depth, files);
    }
}

}  // namespace

std::vector<std::string> LocalFilesOfInput(const std::string& url) {
    std::vector<std::string> files;
    Collect(url, 0, files);
    return files;
}
