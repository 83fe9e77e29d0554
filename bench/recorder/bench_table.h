/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * How the recorder's benchmarks print: one row per figure with its target
 * beside it and whether this run met it, and a tally of the targets for the
 * last line. Figures from repeated runs are reduced to their median.
 */
#ifndef VANTROPEU_BENCH_RECORDER_BENCH_TABLE_H
#define VANTROPEU_BENCH_RECORDER_BENCH_TABLE_H

#include <string>
#include <vector>

// The middle value (the mean of the two middle ones for an even count); 0
// for none.
double Median(std::vector<double> values);

class TargetTally {
public:
    // A figure beside its target; met decides the verdict printed after it.
    void Row(const std::string& figure, double value, const char* unit, const std::string& target, bool met);
    // Counts a target and returns the verdict to print beside it.
    const char* Judge(bool met);
    // A figure that has no target, printed for reference.
    void Info(const std::string& figure, double value, const char* unit);
    // Something could not be measured: counted as a target not met.
    void Failure(const std::string& sentence);

    int Met() const { return met_; }
    int Total() const { return total_; }
    int Failures() const { return failures_; }

private:
    int met_ = 0;
    int total_ = 0;
    int failures_ = 0;
};

#endif
