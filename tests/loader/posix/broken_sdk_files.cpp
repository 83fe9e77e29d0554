/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Broken ELF files, made with the system's own ELF structures. */
#include "../broken_sdk_files.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <stdexcept>

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

Header HeaderOf(const std::string& file) {
    Header header{};
    std::memcpy(&header, file.data(), sizeof header);
    return header;
}

ProgramHeader* ProgramHeaderAt(std::string& file, size_t index) {
    return reinterpret_cast<ProgramHeader*>(&file[HeaderOf(file).e_phoff + index * sizeof(ProgramHeader)]);
}

// The indices of the loaded segments, in the order of the table.
std::vector<size_t> LoadedSegments(std::string file) {
    std::vector<size_t> loaded;
    for (size_t index = 0; index < HeaderOf(file).e_phnum; ++index) {
        if (ProgramHeaderAt(file, index)->p_type == PT_LOAD) loaded.push_back(index);
    }
    return loaded;
}

}  // namespace

std::vector<BrokenSdkFile> BrokenSdkFiles(const std::string& intact) {
    if (intact.size() < sizeof(Header) || std::memcmp(intact.data(), ELFMAG, SELFMAG) != 0) {
        throw std::runtime_error("the intact module is no ELF file");
    }
    const Header header = HeaderOf(intact);
    const std::vector<size_t> loaded = LoadedSegments(intact);
    if (loaded.size() < 2) throw std::runtime_error("the intact module has fewer than two loaded segments");
    std::vector<BrokenSdkFile> files;

    files.push_back(
        {"cut_in_the_elf_header", intact.substr(0, 20), TruncatedReason("its ELF header", sizeof(Header), 20)});

    const size_t table_end = header.e_phoff + header.e_phnum * sizeof(ProgramHeader);
    const size_t in_table = header.e_phoff + sizeof(ProgramHeader) + sizeof(ProgramHeader) / 2;
    files.push_back({"cut_in_the_program_headers", intact.substr(0, in_table),
                     TruncatedReason("its program header table", table_end, in_table)});

    // Halfway into the second loaded segment: the first one lies whole before the cut.
    std::string copy = intact;
    const ProgramHeader second = *ProgramHeaderAt(copy, loaded[1]);
    const size_t in_segment = second.p_offset + second.p_filesz / 2;
    files.push_back(
        {"cut_in_a_loaded_segment", intact.substr(0, in_segment),
         TruncatedReason("segment " + std::to_string(loaded[1]), second.p_offset + second.p_filesz, in_segment)});

    // The whole file, but its last loaded segment claims a page beyond its end.
    ProgramHeader* last = ProgramHeaderAt(copy, loaded.back());
    last->p_filesz = copy.size() + 4096 - last->p_offset;
    last->p_memsz = last->p_filesz;
    files.push_back({"a_segment_beyond_the_file", copy,
                     TruncatedReason("segment " + std::to_string(loaded.back()), copy.size() + 4096, copy.size())});

    files.push_back({"random_bytes", RandomBytes(4096), ""});
    return files;
}
