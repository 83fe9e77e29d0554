/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Broken PE files, made with the system's own image structures. */
#include "../broken_sdk_files.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace {

// Finds a PE module's headers and derives five broken files, each paired with the reason the
// loader should give. At views the string's bytes in place, so a write through its pointer edits
// that string. The three cuts are taken from the untouched intact, while copy serves for reading
// headers and is changed only for the case of the last section.
template <typename Structure>
Structure* At(std::string& file, size_t offset) {
    return reinterpret_cast<Structure*>(&file[offset]);
}

std::string NameOf(const IMAGE_SECTION_HEADER& section) {
    const char* name = reinterpret_cast<const char*>(section.Name);
    // A name that fills all eight bytes has no terminating null, hence the bounded length.
    return std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
}

}  // namespace

std::vector<BrokenSdkFile> BrokenSdkFiles(const std::string& intact) {
    std::string copy = intact;
    if (copy.size() < sizeof(IMAGE_DOS_HEADER) || At<IMAGE_DOS_HEADER>(copy, 0)->e_magic != IMAGE_DOS_SIGNATURE) {
        throw std::runtime_error("the intact module is no PE file");
    }
    const size_t file_header = At<IMAGE_DOS_HEADER>(copy, 0)->e_lfanew + sizeof(DWORD);
    const IMAGE_FILE_HEADER header = *At<IMAGE_FILE_HEADER>(copy, file_header);
    const size_t table = file_header + sizeof(IMAGE_FILE_HEADER) + header.SizeOfOptionalHeader;
    if (header.NumberOfSections < 2) throw std::runtime_error("the intact module has fewer than two sections");
    auto section = [&](size_t index) {
        return At<IMAGE_SECTION_HEADER>(copy, table + index * sizeof(IMAGE_SECTION_HEADER));
    };
    std::vector<BrokenSdkFile> files;

    files.push_back({"cut_in_the_dos_header", intact.substr(0, 40),
                     TruncatedReason("its DOS header", sizeof(IMAGE_DOS_HEADER), 40)});

    const size_t table_end = table + header.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
    // One and a half entries in; the check for two sections keeps this short of table_end.
    const size_t in_table = table + sizeof(IMAGE_SECTION_HEADER) + sizeof(IMAGE_SECTION_HEADER) / 2;
    files.push_back({"cut_in_the_section_table", intact.substr(0, in_table),
                     TruncatedReason("its section table", table_end, in_table)});

    // Halfway into the second section's data: the first one lies whole before the cut.
    const IMAGE_SECTION_HEADER second = *section(1);
    const size_t in_section = second.PointerToRawData + second.SizeOfRawData / 2;
    // The reason counts sections from 1, so index 1 is section 2.
    files.push_back({"cut_in_a_section", intact.substr(0, in_section),
                     TruncatedReason("section 2 (" + NameOf(second) + ")",
                                     second.PointerToRawData + second.SizeOfRawData, in_section)});

    // The whole file, but its last section claims a page of data beyond its end.
    IMAGE_SECTION_HEADER* last = section(header.NumberOfSections - 1);
    // The size is set so that the data ends 4096 bytes past the file: with 10000 bytes and data
    // starting at 8000 it becomes 6096, and 8000 + 6096 = 14096.
    last->SizeOfRawData = static_cast<DWORD>(copy.size() + 4096 - last->PointerToRawData);
    files.push_back({"a_section_beyond_the_file", copy,
                     TruncatedReason("section " + std::to_string(header.NumberOfSections) + " (" + NameOf(*last) + ")",
                                     copy.size() + 4096, copy.size())});

    files.push_back({"random_bytes", RandomBytes(4096), ""});
    return files;
}
