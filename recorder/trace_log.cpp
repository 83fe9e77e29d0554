/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The trace listener is process-wide and is called from the library's
 * writer threads as well as from Encode; it only prints, so it needs no
 * state beyond the listener's context.
 */
#include "trace_log.h"

#include <cstdio>
#include <string>

#include "utf16_text.h"
#include "vantropeu.h"

namespace {

void PrintTrace(const VtChar* text, void*) {
    const std::string line = Utf16ToUtf8(text);
    std::fprintf(stderr, "vantropeu: %s\n", line.c_str());
}

}  // namespace

TraceLog::TraceLog(bool print_traces) {
    if (print_traces) VantropeSetTraceListener(PrintTrace, nullptr);
}

TraceLog::~TraceLog() { VantropeSetTraceListener(nullptr, nullptr); }
