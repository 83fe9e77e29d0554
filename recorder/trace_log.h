/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library's trace texts as the recorder hears them: printed on stderr
 * with --verbose.
 */
#ifndef VANTROPEU_RECORDER_TRACE_LOG_H
#define VANTROPEU_RECORDER_TRACE_LOG_H

class TraceLog {
public:
    // Subscribes to the library's traces; unsubscribes on destruction.
    explicit TraceLog(bool print_traces);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
};

#endif
