/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The table of failure codes (failures.def) as the library reads it: for a
 * code, the step or call that failed and what it means.
 */
#ifndef VANTROPEU_BASE_FAILURE_TABLE_H
#define VANTROPEU_BASE_FAILURE_TABLE_H

#include <cstddef>

namespace failure {

struct Entry {
    unsigned int code;
    const char* step;     // the step or call that failed, e.g. "SetupInput"
    const char* meaning;  // plain ASCII, for a host's user
};

// Every entry of the table, in its order.
const Entry* Entries(std::size_t* count);
// The entry of the code, or null for a code not in the table (0 included).
const Entry* Find(unsigned int code);

}  // namespace failure

#endif
