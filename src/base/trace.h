/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Trace texts: every one goes to the debugger output of the platform and to
 * the host's trace listener, if one is subscribed.
 */
#ifndef VANTROPEU_BASE_TRACE_H
#define VANTROPEU_BASE_TRACE_H

#include <cstddef>

#include "../../include/vantropeu_types.h"

namespace trace {

void Write(const VtChar* text);
// Writes plain ASCII text (up to 1023 characters).
void WriteAscii(const char* text);
// Formats printf-style into a buffer of `units` UTF-16 units and writes it.
void Format(std::size_t units, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace trace

#endif
