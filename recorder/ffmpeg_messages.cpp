/*
 * A log callback of our own instead of FFmpeg's default one, which writes
 * to stderr at its level: the callback decides alone where lines go, so
 * that a level set elsewhere in the process cannot bring them back onto
 * the terminal.
 */
#include "ffmpeg_messages.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

void Discard(void*, int, const char*, va_list) {}

// Lines come from several threads and in pieces; av_log_format_line keeps
// the piece state, so the lock covers it.
void PrintToStderr(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING) return;
    static std::mutex lock;
    static int print_prefix = 1;
    std::lock_guard<std::mutex> hold(lock);
    const bool starts_line = print_prefix != 0;
    char line[1024];
    av_log_format_line(context, level, format, arguments, line, sizeof line, &print_prefix);
    std::fprintf(stderr, "%s%s", starts_line ? "ffmpeg: " : "", line);
}

}  // namespace

void RouteFfmpegMessages(bool verbose) { av_log_set_callback(verbose ? PrintToStderr : Discard); }
