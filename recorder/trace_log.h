/*
 * The library's trace texts as the recorder hears them: printed on stderr
 * with --verbose, and the last set-up failure kept for the error sentence.
 */
#ifndef VANTROPEU_RECORDER_TRACE_LOG_H
#define VANTROPEU_RECORDER_TRACE_LOG_H

#include <string>

class TraceLog {
public:
    // Subscribes to the library's traces; unsubscribes on destruction.
    explicit TraceLog(bool print_traces);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The latest trace that ends in " failed!", or empty.
    std::string LastFailedStep() const;
};

#endif
