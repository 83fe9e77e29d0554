/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Collects the library's trace texts while it lives.
#ifndef VANTROPEU_TESTS_SUPPORT_TRACE_RECORDER_H
#define VANTROPEU_TESTS_SUPPORT_TRACE_RECORDER_H

#include <mutex>
#include <string>
#include <vector>

#include "vantropeu.h"

class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> Texts() const;
    bool Contains(const std::string& text) const;
    size_t CountOf(const std::string& text) const;
    void Clear();

private:
    static void Listen(const VtChar* text, void* self);
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// UTF-16 to UTF-8 (by the rule of utf_text.h) for comparisons in tests.
std::string Narrow(const VtChar* text);
std::basic_string<VtChar> Wide(const std::string& ascii);

#endif
