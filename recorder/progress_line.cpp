/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// The current bit rate is the file's growth over this much media time.
constexpr double kBitRateWindowSeconds = 2.0;

// Cuts to whole tenths first, so that no part can round up to 60: 3725.67 s becomes 37256 tenths
// and prints as 01:02:05.6. The hours do not wrap at 24.
std::string Clock24(double seconds) {
    const long long tenths = static_cast<long long>(seconds * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

std::string Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Bytes(long long bytes) {
    if (bytes < 1000 * 1000) return Printed("%.0f kB", bytes / 1000.0);
    if (bytes < 1000LL * 1000 * 1000) return Printed("%.1f MB", bytes / 1e6);
    return Printed("%.2f GB", bytes / 1e9);
}

struct Field {
    int rank;  // 0 is kept longest
    std::string text;
};

}  // namespace

// Wall time runs from here, not from the first drawing, so a slow start lowers the speed shown.
ProgressLine::ProgressLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}

size_t ProgressLine::TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// The fields in the order shown; the lowest ranks fill the width first.
std::string ProgressLine::Format(const ProgressState& state, size_t width) {
    std::vector<Field> fields;
    fields.push_back({0, "recorded " + Clock24(state.media_seconds)});
    // Right after the start the wall time is near zero, and dividing by it would show a
    // meaningless speed.
    const bool timed = state.wall_seconds > 0.05;
    if (timed) fields.push_back({2, Printed("speed %.2fx", state.media_seconds / state.wall_seconds)});
    if (state.total_seconds > 0) {
        fields.push_back({1, Printed("%.0f%%", std::min(1.0, state.media_seconds / state.total_seconds) * 100)});
    }
    fields.push_back({3, std::to_string(state.dropped) + " dropped"});
    fields.push_back({3, std::to_string(state.repeated) + " repeated"});
    if (state.bit_rate > 0) fields.push_back({4, Printed("%.0f kbit/s", state.bit_rate / 1000)});
    if (state.file_bytes >= 0) fields.push_back({5, Bytes(state.file_bytes)});
    if (state.total_seconds > 0 && state.media_seconds > 0 && timed) {
        // The rest at the average speed so far: 30 s of 120 s done in 10 s gives 90 * 10 / 30 = 30
        // s left.
        const double left = (state.total_seconds - state.media_seconds) * state.wall_seconds / state.media_seconds;
        fields.push_back({6, Clock24(std::max(0.0, left)) + " left"});
    }

    constexpr size_t kGap = 2;
    size_t used = 0;
    int kept_rank = -1;
    // Ranks are added whole and the first that does not fit ends the loop, so a lesser field never
    // takes the place of a more needed one. With 30 columns, "recorded 00:00:05.0" (19) and "
    // 50%" (5) fit, but the speed (13 more) does not. Rank 0 is kept at any width and cut at the
    // end if need be.
    for (int rank = 0; rank <= 6; ++rank) {
        size_t more = 0;
        for (const Field& field : fields) {
            if (field.rank == rank) more += field.text.size() + (used + more == 0 ? 0 : kGap);
        }
        if (rank > 0 && used + more > width) break;
        used += more;
        kept_rank = rank;
    }
    std::string line;
    for (const Field& field : fields) {
        if (field.rank > kept_rank) continue;
        if (!line.empty()) line += std::string(kGap, ' ');
        line += field.text;
    }
    return line.substr(0, width);
}

bool ProgressLine::Due() const { return enabled_ && (!drawn_ || Clock::now() - last_draw_ >= kRedrawInterval); }

void ProgressLine::Draw(ProgressState state) {
    last_draw_ = Clock::now();
    drawn_ = true;
    state.wall_seconds = std::chrono::duration<double>(last_draw_ - start_).count();
    if (state.file_bytes >= 0) {
        history_.emplace_back(state.media_seconds, state.file_bytes);
        // The front stays the newest sample at least two seconds old: with samples every 0.5 s, at
        // 3.0 s those at 0 and 0.5 go and 1.0 remains.
        while (history_.size() > 2 && state.media_seconds - history_[1].first >= kBitRateWindowSeconds) {
            history_.pop_front();
        }
        const double span = state.media_seconds - history_.front().first;
        // 100000 bytes more over 2 s give 400000 bits per second. Over a shorter span the rate
        // keeps the caller's value.
        if (span > 0.5) state.bit_rate = (state.file_bytes - history_.front().second) * 8 / span;
    }
    // One column is left free: a line as wide as the terminal would wrap.
    const size_t width = TerminalWidth();
    // The carriage return goes back to the line's start, and the escape sequence clears what a
    // longer line left behind.
    std::fprintf(stderr, "\r%s\033[K", Format(state, width > 1 ? width - 1 : 1).c_str());
    std::fflush(stderr);
}

void ProgressLine::Update(ProgressState state) {
    if (Due()) Draw(state);
}

void ProgressLine::Finish(ProgressState state) {
    // drawn_ is set only after Due allowed a drawing, so a disabled line stays silent here too,
    // although Due is not asked.
    if (drawn_) Draw(state);
    Finish();
}

void ProgressLine::Finish() {
    if (enabled_ && drawn_) std::fputc('\n', stderr);
    // A second call then prints no further newline.
    drawn_ = false;
}
