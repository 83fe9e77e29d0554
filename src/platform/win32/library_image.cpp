/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The DOS header, the PE signature with its file header, the section table
 * and every section's raw data, each within the file's size. */
#include "library_image.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// A file handle closed on scope exit.
class OpenFile {
public:
    // Sharing is for reading and deleting only: while this handle is open no other opener gets
    // write access, and if a writer already has the file, the open fails and IsOpen is false.
    explicit OpenFile(const VtString& path)
        : m_handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OpenFile() {
        if (IsOpen()) ::CloseHandle(m_handle);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    // The file's size in bytes, or -1 when it cannot be told.
    long long Size() const {
        LARGE_INTEGER size{};
        return ::GetFileSizeEx(m_handle, &size) != 0 ? static_cast<long long>(size.QuadPart) : -1;
    }
    // Reads exactly `length` bytes at `offset`.
    bool ReadAt(std::uint64_t offset, void* out, DWORD length) const {
        // The OVERLAPPED carries the 64-bit offset in two halves, so each read names its own
        // position and none depends on where the previous one ended.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // A read that meets the end of the file can succeed with fewer bytes, so the count is
        // compared as well.
        return ::ReadFile(m_handle, out, length, &got, &at) != 0 && got == length;
    }

private:
    HANDLE m_handle;
};

std::string Narrow(const VtString& text) {
    // Room for four bytes per UTF-16 unit and the terminator. ToAnsi counts the terminator in its
    // result, so one is taken off; a result of 0 gives an empty string.
    std::string out(text.size() * 4 + 1, '\0');
    const int written = ToAnsi(text.c_str(), &out[0], static_cast<int>(out.size()));
    out.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
    return out;
}

std::string Truncated(const VtString& path, const std::string& what, std::uint64_t end, std::uint64_t file_size) {
    char line[256];
    // Only the message goes through the fixed buffer, where snprintf cuts it if too long; the path
    // is joined outside it and may have any length.
    std::snprintf(line, sizeof line, " is truncated: %s ends at byte %llu, the file has %llu", what.c_str(),
                  static_cast<unsigned long long>(end), static_cast<unsigned long long>(file_size));
    return Narrow(path) + line;
}

// The section's name: up to eight bytes, zero-padded only when shorter.
std::string SectionName(const IMAGE_SECTION_HEADER& section) {
    const char* name = reinterpret_cast<const char*>(section.Name);
    std::string out;
    for (int i = 0; i < IMAGE_SIZEOF_SHORT_NAME && name[i] != '\0'; ++i) {
        out.push_back(name[i]);
    }
    return out;
}

}  // namespace

std::string ImageFileDefect(const VtString& path) {
    const OpenFile file(path);
    if (!file.IsOpen()) return "";
    const long long size = file.Size();
    if (size < 0) return "";
    const auto file_size = static_cast<std::uint64_t>(size);

    WORD magic = 0;
    // The magic is tested before the full header size, so that a cut file is told from a foreign
    // one: 40 bytes that begin with the magic are reported as truncated at byte 64, while 40 other
    // bytes are left to the loader.
    if (file_size < sizeof magic || !file.ReadAt(0, &magic, sizeof magic) || magic != IMAGE_DOS_SIGNATURE) {
        return "";
    }
    if (file_size < sizeof(IMAGE_DOS_HEADER)) {
        return Truncated(path, "its DOS header", sizeof(IMAGE_DOS_HEADER), file_size);
    }
    IMAGE_DOS_HEADER dos{};
    if (!file.ReadAt(0, &dos, sizeof dos)) return "";

    // The PE signature and the file header, both common to 32- and 64-bit images.
    const std::uint64_t pe_offset = static_cast<std::uint32_t>(dos.e_lfanew);
    // The signature takes 4 bytes and the file header 20: with e_lfanew at 128 they end at byte
    // 152. The sum is in 64 bits, so a huge e_lfanew cannot wrap round to a small end.
    const std::uint64_t file_header_end = pe_offset + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    if (file_header_end > file_size) {
        return Truncated(path, "its PE header", file_header_end, file_size);
    }
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!file.ReadAt(pe_offset, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !file.ReadAt(pe_offset + sizeof signature, &header, sizeof header)) {
        return "";
    }

    // The optional header differs in size between 32- and 64-bit images, so its stated size is
    // used to step over it. From 152, with 240 bytes of it and 3 sections of 40 bytes each, the
    // table ends at 512.
    const std::uint64_t table_offset = file_header_end + header.SizeOfOptionalHeader;
    const std::uint64_t table_end =
        table_offset + std::uint64_t{header.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER);
    if (table_end > file_size) {
        return Truncated(path, "its section table", table_end, file_size);
    }
    // The section count is a 16-bit field, so the table is at most 65535 * 40 bytes and its size
    // fits the DWORD below.
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    if (!sections.empty() && !file.ReadAt(table_offset, sections.data(),
                                          static_cast<DWORD>(sections.size() * sizeof(IMAGE_SECTION_HEADER)))) {
        return "";
    }
    // Numbered from 1, as the section table's index counts them.
    for (size_t index = 0; index < sections.size(); ++index) {
        const IMAGE_SECTION_HEADER& section = sections[index];
        // A section without raw data, such as one of uninitialised data, takes no room in the
        // file, so its pointer is not checked.
        if (section.SizeOfRawData == 0) continue;
        // Widened before the addition: two 32-bit fields could otherwise wrap to an end that seems
        // to fit.
        const std::uint64_t end = std::uint64_t{section.PointerToRawData} + section.SizeOfRawData;
        if (end > file_size) {
            const std::string what = "section " + std::to_string(index + 1) + " (" + SectionName(section) + ")";
            return Truncated(path, what, end, file_size);
        }
    }
    return "";
}

}  // namespace platform
