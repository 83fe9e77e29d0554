/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A log callback of our own instead of FFmpeg's default one, which writes
 * to stderr at its level: the callback decides alone where lines go, so
 * that a level set elsewhere in the process cannot bring them back onto
 * the terminal. It also keeps each thread's last error line, which often
 * says more than the error number FFmpeg returns.
 */
#include "ffmpeg_messages.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool g_verbose = false;
thread_local std::string t_last_error;

// Lines come from several threads and in pieces; av_log_format_line keeps
// the piece state, so the lock covers it.
void HearFfmpeg(void* context, int level, const char* format, va_list arguments) {
    if (level > (g_verbose ? AV_LOG_WARNING : AV_LOG_ERROR)) return;
    static std::mutex lock;
    static int print_prefix = 1;
    std::lock_guard<std::mutex> hold(lock);
    const bool starts_line = print_prefix != 0;
    char line[1024];
    int no_prefix = 0;
    va_list copy;
    va_copy(copy, arguments);
    if (level <= AV_LOG_ERROR) {
        av_log_format_line(nullptr, level, format, copy, line, sizeof line, &no_prefix);
        t_last_error = line;
        while (!t_last_error.empty() && (t_last_error.back() == '\n' || t_last_error.back() == '.')) {
            t_last_error.pop_back();
        }
    }
    va_end(copy);
    if (!g_verbose) return;
    av_log_format_line(context, level, format, arguments, line, sizeof line, &print_prefix);
    std::fprintf(stderr, "%s%s", starts_line ? "ffmpeg: " : "", line);
}

// ALSA, which libavdevice loads, prints its own errors to stderr unless
// given a handler; it is set through the loaded library, when there is one.
void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

void RouteAlsaMessages(bool verbose) {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"));
    if (set_handler != nullptr) set_handler(verbose ? nullptr : IgnoreAlsa);
}

}  // namespace

void RouteFfmpegMessages(bool verbose) {
    g_verbose = verbose;
    av_log_set_callback(HearFfmpeg);
    RouteAlsaMessages(verbose);
}

std::string TakeLastFfmpegError() {
    std::string error;
    error.swap(t_last_error);
    return error;
}
