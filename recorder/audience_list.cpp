#include "audience_list.h"

#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>


namespace {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string text(path, static_cast<size_t>(length));
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace

const AudienceInfo* AudienceList::Find(const std::string& name) const {
    for (const AudienceInfo& audience : audiences) {
        if (strcasecmp(audience.name.c_str(), name.c_str()) == 0) return &audience;
    }
    return nullptr;
}

const AudienceInfo* AudienceList::Chosen(const std::string& name) const {
    if (!name.empty()) return Find(name);
    return kDefaultAudienceIndex < audiences.size() ? &audiences[kDefaultAudienceIndex] : nullptr;
}

AudienceList LoadInstalledAudiences() {
    AudienceList list;
    list.path = ExecutableFolder() + "/" + audience_catalog::kPathBesideExecutable;
    list.loaded = audience_catalog::Load(list.path, list.audiences, &list.error);
    return list;
}

std::string FormatAudienceTable(const AudienceList& list) {
    std::string table = "name                  total kbit/s  video kbit/s  audio kbit/s  max fps\n";
    for (size_t i = 0; i < list.audiences.size(); ++i) {
        const AudienceInfo& a = list.audiences[i];
        char line[160];
        std::snprintf(line, sizeof line, "%-20s %13.0f %13.0f %13.0f %8g%s\n", a.name.c_str(),
                      a.total_bps / 1000.0, a.video_bps / 1000.0, a.audio_bps / 1000.0, a.max_fps,
                      i == kDefaultAudienceIndex ? "  (default)" : "");
        table += line;
    }
    return table;
}
