#include "audience_list.h"

#include <strings.h>
#include <sys/stat.h>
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

audience_catalog::FrameSize CodedSize(const AudienceInfo* audience, int width, int height) {
    return audience_catalog::CodedFrameSize(width, height, audience != nullptr ? audience->max_width : 0,
                                            audience != nullptr ? audience->max_height : 0);
}

// A folder in the file's place reads as an empty file, and an empty file
// as one without a fault: both leave the SDK without an audience.
AudienceList LoadInstalledAudiences() {
    AudienceList list;
    list.path = ExecutableFolder() + "/" + audience_catalog::kPathBesideExecutable;
    struct stat status {};
    if (stat(list.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        list.error = list.path + " is a folder, not a file";
        return list;
    }
    list.loaded = audience_catalog::Load(list.path, list.audiences, &list.error);
    if (list.loaded && list.audiences.empty()) {
        list.loaded = false;
        list.error = list.path + " holds no audience";
    }
    return list;
}

std::string UnreadableSentence(const AudienceList& list) {
    return "the audience definitions cannot be read (" + list.error +
           "); reinstall the real folder beside "
           "vantropeu-record";
}

std::string InstalledAudienceProblem(const AudienceList& list, const std::string& name, bool* usage_error) {
    *usage_error = false;
    if (!list.loaded) return UnreadableSentence(list);
    if (!name.empty() && list.Find(name) == nullptr) {
        *usage_error = true;
        return "unknown audience '" + name + "'; --list-audiences shows the " + std::to_string(list.audiences.size()) +
               " audiences the encoder knows";
    }
    if (list.Chosen(name) == nullptr) {
        return "the audience definitions in " + list.path + " hold " + std::to_string(list.audiences.size()) +
               " audiences, and the SDK's default is the " + std::to_string(kDefaultAudienceIndex + 1) +
               "th; name one with --audience (see --list-audiences)";
    }
    return {};
}

std::string FormatAudienceTable(const AudienceList& list) {
    std::string table = "name                  total kbit/s  video kbit/s  audio kbit/s  max fps  max size\n";
    for (size_t i = 0; i < list.audiences.size(); ++i) {
        const AudienceInfo& a = list.audiences[i];
        const std::string size =
            a.max_width > 0 ? std::to_string(a.max_width) + "x" + std::to_string(a.max_height) : "any";
        char line[192];
        std::snprintf(line, sizeof line, "%-20s %13.0f %13.0f %13.0f %8g  %-9s%s\n", a.name.c_str(),
                      a.total_bps / 1000.0, a.video_bps / 1000.0, a.audio_bps / 1000.0, a.max_fps, size.c_str(),
                      i == kDefaultAudienceIndex ? "  (default)" : "");
        table += line;
    }
    return table;
}
