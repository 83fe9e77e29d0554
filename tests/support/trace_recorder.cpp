/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "trace_recorder.h"

#include <algorithm>

#include "utf_text.h"

// Gathers the library's trace texts between construction and destruction. The constructor
// registers Listen with this object as its context, and Listen converts each text to UTF-8 and
// appends it. The list is guarded by mutex_ in Listen and in the queries, so a trace may arrive on
// another thread while a test looks.
TraceRecorder::TraceRecorder() { VantropeSetTraceListener(&TraceRecorder::Listen, this); }
TraceRecorder::~TraceRecorder() { VantropeSetTraceListener(nullptr, nullptr); }

void TraceRecorder::Listen(const VtChar* text, void* self) {
    auto* recorder = static_cast<TraceRecorder*>(self);
    std::lock_guard<std::mutex> guard(recorder->mutex_);
    recorder->texts_.push_back(Narrow(text));
}

std::vector<std::string> TraceRecorder::Texts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return texts_;
}

bool TraceRecorder::Contains(const std::string& text) const { return CountOf(text) > 0; }

size_t TraceRecorder::CountOf(const std::string& text) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Whole texts are compared, so "ab" does not count "abc".
    return static_cast<size_t>(std::count(texts_.begin(), texts_.end(), text));
}

void TraceRecorder::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    texts_.clear();
}

std::string Narrow(const VtChar* text) { return utf::Utf16ToUtf8(text); }

std::basic_string<VtChar> Wide(const std::string& ascii) {
    std::basic_string<VtChar> out;
    for (char c : ascii) {
        // Through unsigned char, so that byte 0xE9 becomes 0x00E9 even where char is signed.
        out.push_back(static_cast<VtChar>(static_cast<unsigned char>(c)));
    }
    return out;
}
