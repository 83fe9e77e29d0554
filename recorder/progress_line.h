/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The one progress line on a terminal: media time recorded, speed as a
 * multiple of real time, the part done when the length is known, frames
 * dropped and repeated, the current bit rate and the file's size. It is
 * fitted to the terminal's width (the least needed parts go first) and
 * redrawn in place. Nothing is drawn when stderr is not a terminal.
 */
#ifndef VANTROPEU_RECORDER_PROGRESS_LINE_H
#define VANTROPEU_RECORDER_PROGRESS_LINE_H

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

struct ProgressState {
    double media_seconds = 0;
    double wall_seconds = 0;
    double total_seconds = 0;   // 0: the length is not known
    long long dropped = 0;      // the input's pictures no frame showed
    long long repeated = 0;     // frames that showed the previous picture again
    double bit_rate = 0;        // bits per second of media lately, 0: not known yet
    long long file_bytes = -1;  // -1: not known
};

class ProgressLine {
public:
    // enabled: false draws nothing (--quiet, or stderr is not a terminal).
    explicit ProgressLine(bool enabled);
    // True when a redraw is due (at most four a second).
    bool Due() const;
    // Draws the state; media_seconds and file_bytes also give the bit rate
    // over the last few seconds.
    void Update(ProgressState state);
    // Draws the last state at once and ends the line, so that later output
    // starts on a line of its own.
    void Finish(ProgressState state);
    // Ends the line without drawing.
    void Finish();

    // The text of the line within width columns, without terminal control.
    static std::string Format(const ProgressState& state, size_t width);
    // The terminal's width on stderr (80 when it does not say).
    static size_t TerminalWidth();

private:
    void Draw(ProgressState state);

    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    std::deque<std::pair<double, long long>> history_;  // media seconds, file bytes
};

#endif
