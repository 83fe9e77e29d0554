/*
 * The trace listener is process-wide and is called from the library's
 * writer threads as well as from Encode, so its state sits behind a mutex.
 */
#include "trace_log.h"

#include <cstdio>
#include <mutex>

#include "utf16_text.h"
#include "vantropeu.h"

namespace {

struct TraceState {
    std::mutex lock;
    bool print_traces = false;
    std::string last_failed_step;
};

TraceState& State() {
    static TraceState state;
    return state;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void HearTrace(const VtChar* text, void*) {
    std::string line = Utf16ToUtf8(text);
    TraceState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (EndsWith(line, " failed!")) state.last_failed_step = line;
    if (state.print_traces) std::fprintf(stderr, "vantropeu: %s\n", line.c_str());
}

}  // namespace

TraceLog::TraceLog(bool print_traces) {
    {
        std::lock_guard<std::mutex> hold(State().lock);
        State().print_traces = print_traces;
        State().last_failed_step.clear();
    }
    VantropeSetTraceListener(HearTrace, nullptr);
}

TraceLog::~TraceLog() { VantropeSetTraceListener(nullptr, nullptr); }

std::string TraceLog::LastFailedStep() const {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().last_failed_step;
}
