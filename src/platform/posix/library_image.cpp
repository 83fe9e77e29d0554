/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The ELF header, the program headers and every loaded segment's file range,
 * each within the file's size. Section headers are left alone: dlopen reads
 * none of them. */
#include "library_image.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The ELF class of this process's own libraries: the only one dlopen takes.
constexpr unsigned char kNativeClass = sizeof(ElfW(Addr)) == 8 ? ELFCLASS64 : ELFCLASS32;

// A file descriptor closed on scope exit.
class OpenFile {
public:
    explicit OpenFile(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The file's size in bytes, or -1 when it is no regular file.
    long long Size() const {
        struct stat status {};
        if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
        return static_cast<long long>(status.st_size);
    }
    // Reads exactly `length` bytes at `offset`.
    bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
        auto* bytes = static_cast<unsigned char*>(out);
        while (length > 0) {
            const ssize_t got = ::pread(m_fd, bytes, length, static_cast<off_t>(offset));
            if (got <= 0) return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
};

// The byte behind the range that starts at `offset` and holds `length`
// bytes, or UINT64_MAX where that end lies beyond what 64 bits count.
std::uint64_t RangeEnd(std::uint64_t offset, std::uint64_t length) {
    return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

std::string Truncated(const char* path, const char* what, std::uint64_t end, std::uint64_t file_size) {
    char line[256];
    std::snprintf(line, sizeof line, " is truncated: %s ends %s byte %llu, the file has %llu", what,
                  end == UINT64_MAX ? "past" : "at", static_cast<unsigned long long>(end),
                  static_cast<unsigned long long>(file_size));
    return path + std::string(line);
}

}  // namespace

std::string ImageFileDefect(const char* path) {
    const OpenFile file(path);
    if (!file.IsOpen()) return "";
    const long long size = file.Size();
    if (size < 0) return "";
    const auto file_size = static_cast<std::uint64_t>(size);

    unsigned char ident[EI_NIDENT] = {0};
    const std::size_t ident_bytes = file_size < EI_NIDENT ? static_cast<std::size_t>(file_size) : EI_NIDENT;
    if (ident_bytes < SELFMAG || !file.ReadAt(0, ident, ident_bytes) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return "";
    }
    if (ident_bytes > EI_CLASS && ident[EI_CLASS] != kNativeClass) return "";
    if (file_size < sizeof(ElfW(Ehdr))) {
        return Truncated(path, "its ELF header", sizeof(ElfW(Ehdr)), file_size);
    }
    ElfW(Ehdr) header{};
    if (!file.ReadAt(0, &header, sizeof header) || header.e_phentsize != sizeof(ElfW(Phdr))) return "";

    const std::uint64_t table_end =
        RangeEnd(header.e_phoff, static_cast<std::uint64_t>(header.e_phnum) * sizeof(ElfW(Phdr)));
    if (table_end > file_size) {
        return Truncated(path, "its program header table", table_end, file_size);
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!segments.empty() && !file.ReadAt(header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr)))) {
        return "";
    }
    // Numbered as readelf numbers the program headers, from 0.
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const ElfW(Phdr)& segment = segments[index];
        if (segment.p_type != PT_LOAD) continue;
        const std::uint64_t end = RangeEnd(segment.p_offset, segment.p_filesz);
        if (end > file_size) {
            const std::string what = "segment " + std::to_string(index);
            return Truncated(path, what.c_str(), end, file_size);
        }
    }
    return "";
}

}  // namespace platform
