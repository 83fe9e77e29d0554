#include "progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

std::string Clock24(double seconds) {
    const long long tenths = static_cast<long long>(seconds * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(double total_seconds)
    : on_terminal_(isatty(STDERR_FILENO) == 1), total_seconds_(total_seconds), start_(Clock::now()) {}

std::string ProgressLine::Format(double media_seconds, double wall_seconds, double total_seconds) {
    std::string line = "recorded " + Clock24(media_seconds);
    char text[96];
    if (wall_seconds > 0.05) {
        std::snprintf(text, sizeof text, "  speed %.2fx", media_seconds / wall_seconds);
        line += text;
    }
    if (total_seconds > 0) {
        const double done = std::min(1.0, media_seconds / total_seconds);
        std::snprintf(text, sizeof text, "  %3.0f%%", done * 100);
        line += text;
        if (media_seconds > 0 && wall_seconds > 0.05) {
            const double left = (total_seconds - media_seconds) * wall_seconds / media_seconds;
            line += "  " + Clock24(left > 0 ? left : 0) + " left";
        }
    }
    return line;
}

void ProgressLine::Update(long long encoded_us) {
    if (!on_terminal_) return;
    const auto now = Clock::now();
    if (drawn_ && now - last_draw_ < kRedrawInterval) return;
    last_draw_ = now;
    drawn_ = true;
    const double wall = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r%s\033[K", Format(encoded_us / 1e6, wall, total_seconds_).c_str());
    std::fflush(stderr);
}

void ProgressLine::Finish(long long encoded_us) {
    if (drawn_) {
        last_draw_ = Clock::now() - kRedrawInterval;
        Update(encoded_us);
    }
    Finish();
}

void ProgressLine::Finish() {
    if (on_terminal_ && drawn_) std::fputc('\n', stderr);
    drawn_ = false;
}
