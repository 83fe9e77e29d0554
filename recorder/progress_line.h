/*
 * The one progress line on a terminal: media time encoded, speed as a
 * multiple of real time and, when the input's length is known, the part
 * done and the time left. Nothing is drawn when stderr is not a terminal.
 */
#ifndef VANTROPEU_RECORDER_PROGRESS_LINE_H
#define VANTROPEU_RECORDER_PROGRESS_LINE_H

#include <chrono>
#include <string>

class ProgressLine {
public:
    // total_seconds 0: the length is not known.
    explicit ProgressLine(double total_seconds);
    // Redraws at most four times a second; encoded_us from GetEncodedTimeStamp.
    void Update(long long encoded_us);
    // Draws the last state at once and ends the line, so that later output
    // starts on a line of its own.
    void Finish(long long encoded_us);
    // Ends the line without drawing.
    void Finish();

    // The text of the line, without terminal control.
    static std::string Format(double media_seconds, double wall_seconds, double total_seconds);

private:
    bool on_terminal_;
    double total_seconds_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

#endif
