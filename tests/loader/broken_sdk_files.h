/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Files that are no whole SDK library, made from the bytes of an intact
 * module by cutting it or by changing its headers: the loading tests write
 * each over real/tools and expect the load to fail with its reason.
 */
#ifndef VANTROPEU_TESTS_LOADER_BROKEN_SDK_FILES_H
#define VANTROPEU_TESTS_LOADER_BROKEN_SDK_FILES_H

#include <ostream>
#include <string>
#include <vector>

struct BrokenSdkFile {
    std::string name;
    std::string bytes;
    // What the loader's reason says behind the file's path; "" where the
    // system's loader gives a reason in its own words.
    std::string reason;
};

// Names the case in the tests' output.
inline void PrintTo(const BrokenSdkFile& file, std::ostream* out) { *out << file.name; }

// One per way of breaking the platform's library format: cut inside each
// header, cut inside the data the loader maps, a header that claims data
// beyond the file's end, and bytes that are no library at all.
std::vector<BrokenSdkFile> BrokenSdkFiles(const std::string& intact);

// Bytes that no loader takes for a library: the same on every run.
std::string RandomBytes(size_t count);

// " is truncated: <what> ends at byte <end>, the file has <size>"
std::string TruncatedReason(const std::string& what, unsigned long long end, unsigned long long size);

#endif
