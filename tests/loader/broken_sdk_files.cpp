/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What the broken files of every platform share. */
#include "broken_sdk_files.h"

#include <random>

// Fills a string from a generator with a fixed seed, keeping the low eight bits of each draw, and
// words the end of a cut structure as the loader's reason does.
std::string RandomBytes(size_t count) {
    std::mt19937 generator(21);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string TruncatedReason(const std::string& what, unsigned long long end, unsigned long long size) {
    return " is truncated: " + what + " ends at byte " + std::to_string(end) + ", the file has " + std::to_string(size);
}
