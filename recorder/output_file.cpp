/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The folder is tried for real, by creating and removing a probe file
 * beside the output: permission bits alone do not tell (a superuser, a
 * read-only mount, a full quota).
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "input_files.h"
#include "utf16_text.h"

namespace {

// What the library's output path field holds, terminator excluded.
constexpr size_t kMaxPathUnits = 259;

// Gives "a" for "a/b.rm" and "." for "b.rm". For "/b.rm" the part before the slash is empty, so
// the root is returned by name.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

// Asks on the terminal; true for an answer that starts with y or Y.
bool UserAgreesToReplace(const std::string& path) {
    std::fprintf(stderr, "vantropeu-record: '%s' exists already. Replace it? [y/N] ", path.c_str());
    std::fflush(stderr);
    char answer[16] = {};
    // End of input or a read error counts as no; the line feed ends the line that the question
    // left open.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        std::fputc('\n', stderr);
        return false;
    }
    // A bare Enter leaves a line feed in the first place and so means no, as does an answer with a
    // space before the y.
    return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

// An empty or absolute path comes back unchanged, and so does a relative one when the current
// folder cannot be read.
std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string folder(PATH_MAX, '\0');
    if (getcwd(folder.data(), folder.size()) == nullptr) return path;
    // Cuts the buffer at the terminator; otherwise the path would be appended after PATH_MAX
    // characters, behind embedded zeros.
    folder.resize(std::strlen(folder.c_str()));
    std::string relative = path;
    while (relative.rfind("./", 0) == 0) relative.erase(0, 2);
    // In the root folder a second slash would give "//name".
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

std::string CheckOutputWritable(const std::string& path) {
    // The limit counts UTF-16 units, not bytes: "é" is two bytes but one unit, and a character
    // beyond U+FFFF is two units.
    if (Utf8ToUtf16(path).size() > kMaxPathUnits) {
        return "the output path '" + path + "' is longer than the encoder takes (" + std::to_string(kMaxPathUnits) +
               " characters); choose a shorter --output";
    }
    struct stat status {};
    // A failing stat is no error here, since the output need not exist yet.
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
    // O_EXCL refuses a name that exists already, so the probe never opens another file and the
    // unlink below removes only what was created here. The process number keeps recorders running
    // at once apart.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return "the output folder '" + folder + "' cannot be written (" + std::strerror(errno) +
               "); choose another --output";
    }
    close(fd);
    unlink(probe.c_str());
    return {};
}

std::string CheckOutputIsNotInput(const std::string& output, const std::string& input) {
    struct stat output_status {};
    // An output that does not exist yet cannot be one of the input's files.
    if (input.empty() || stat(output.c_str(), &output_status) != 0) return {};
    for (const std::string& file : LocalFilesOfInput(input)) {
        struct stat input_status {};
        // Device and inode are compared instead of names, so that a link or another spelling of
        // the path is recognised too. A file that cannot be examined is skipped.
        if (stat(file.c_str(), &input_status) != 0 || output_status.st_dev != input_status.st_dev ||
            output_status.st_ino != input_status.st_ino) {
            continue;
        }
        const std::string through = file == input ? "" : " (read through '" + input + "')";
        return "the output '" + output + "' is the input file '" + file + "'" + through +
               ": recording into it would destroy the input; choose another --output";
    }
    return {};
}

std::string CheckExistingOutput(const std::string& path, ExistingOutput policy) {
    struct stat status {};
    // Nothing to replace, or replacing was agreed to by option: both pass without a question.
    if (stat(path.c_str(), &status) != 0 || policy == ExistingOutput::kReplace) return {};
    if (policy == ExistingOutput::kKeep) {
        return "the output '" + path +
               "' exists already and -n keeps it; choose another --output, or give -y "
               "to replace it";
    }
    // Both ends are needed: the question goes to stderr and the answer comes from stdin.
    if (!IsTerminal(STDIN_FILENO) || !IsTerminal(STDERR_FILENO)) {
        return "the output '" + path +
               "' exists already and there is no terminal to ask on; give -y to "
               "replace it or choose another --output";
    }
    if (UserAgreesToReplace(path)) return {};
    return "the output '" + path + "' is kept as it is; choose another --output, or give -y to replace it";
}
