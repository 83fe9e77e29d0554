/*
 * The folder is tried for real, by creating and removing a probe file
 * beside the output: permission bits alone do not tell (a superuser, a
 * read-only mount, a full quota).
 */
#include "output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>

#include "utf16_text.h"

namespace {

// What the library's output path field holds, terminator excluded.
constexpr size_t kMaxPathUnits = 259;

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string AbsoluteOutputPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string folder(PATH_MAX, '\0');
    if (getcwd(folder.data(), folder.size()) == nullptr) return path;
    folder.resize(std::strlen(folder.c_str()));
    std::string relative = path;
    while (relative.rfind("./", 0) == 0) relative.erase(0, 2);
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

std::string CheckOutputWritable(const std::string& path) {
    if (Utf8ToUtf16(path).size() > kMaxPathUnits) {
        return "the output path '" + path + "' is longer than the encoder takes (" +
               std::to_string(kMaxPathUnits) + " characters); choose a shorter --output";
    }
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return "the output '" + path + "' is a folder; give a file name with --output";
    }
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &status) != 0) {
        return "the output folder '" + folder + "' cannot be used (" + std::strerror(errno) +
               "); create it or choose another --output";
    }
    if (!S_ISDIR(status.st_mode)) {
        return "the output folder '" + folder + "' is not a folder; choose another --output";
    }
    const std::string probe = folder + "/.vantropeu-record-probe-" + std::to_string(getpid());
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return "the output folder '" + folder + "' cannot be written (" + std::strerror(errno) +
               "); choose another --output";
    }
    close(fd);
    unlink(probe.c_str());
    return {};
}
