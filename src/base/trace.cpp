/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "../platform/platform.h"

namespace trace {

namespace {

// A narrow trace text is widened to UTF-16 on the stack, then Write sends it to the debugger
// output and to the subscribed listener. One mutex guards the listener and its context, so the two
// are read and replaced as a pair.
std::mutex g_listener_mutex;
VtTraceListener g_listener = nullptr;
void* g_listener_context = nullptr;

void WidenAscii(const char* text, VtChar* out, std::size_t units) {
    std::size_t i = 0;
    // One unit stays free for the terminator: with 4 units, "abcdef" becomes "abc".
    for (; i + 1 < units && text[i] != '\0'; ++i) {
        out[i] = static_cast<VtChar>(static_cast<unsigned char>(text[i]));
    }
    out[i] = 0;
}

}  // namespace

void Write(const VtChar* text) {
    platform::DebugOutput(text);
    // Held while the listener runs, so its calls never overlap; the mutex is not recursive, so a
    // listener must not trace or subscribe from inside its call.
    std::lock_guard<std::mutex> guard(g_listener_mutex);
    if (g_listener != nullptr) {
        g_listener(text, g_listener_context);
    }
}

// Formatted in buffers on the stack: traces are written for every sample,
// and the hot path allocates nothing.
constexpr std::size_t kMostUnits = 1024;

void WriteAscii(const char* text) {
    VtChar wide[kMostUnits];
    WidenAscii(text, wide, kMostUnits);
    Write(wide);
}

void Format(std::size_t units, const char* format, ...) {
    units = units < kMostUnits ? units : kMostUnits;
    char narrow[kMostUnits];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(narrow, units, format, arguments);
    va_end(arguments);
    VtChar wide[kMostUnits];
    WidenAscii(narrow, wide, units);
    Write(wide);
}

}  // namespace trace

extern "C" VANTROPEU_API void VantropeSetTraceListener(VtTraceListener listener, void* context) {
    std::lock_guard<std::mutex> guard(trace::g_listener_mutex);
    trace::g_listener = listener;
    trace::g_listener_context = context;
}
