/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "failure_table.h"

#include "error_codes.h"

namespace failure {
namespace {

// Expands failures.def into one static array, whose rows Find scans in order until a code matches,
// so if two rows shared a code the first would answer.
const Entry kEntries[] = {
#define VANTROPEU_FAILURE(name, site, step, meaning) {error_code::name, step, meaning},
#include "failures.def"
#undef VANTROPEU_FAILURE
};

}  // namespace

const Entry* Entries(std::size_t* count) {
    *count = sizeof kEntries / sizeof kEntries[0];
    return kEntries;
}

const Entry* Find(unsigned int code) {
    for (const Entry& entry : kEntries) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

}  // namespace failure
