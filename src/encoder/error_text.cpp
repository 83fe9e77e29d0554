/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The failure table's texts for hosts: what a code means and which step or
 * call stores it.
 */
#include "../../include/vantropeu.h"
#include "../base/failure_table.h"

const char* CVantrope::ErrorText(unsigned int code) {
    const failure::Entry* entry = failure::Find(code);
    return entry != nullptr ? entry->meaning : nullptr;
}

const char* CVantrope::ErrorStep(unsigned int code) {
    const failure::Entry* entry = failure::Find(code);
    return entry != nullptr ? entry->step : nullptr;
}
