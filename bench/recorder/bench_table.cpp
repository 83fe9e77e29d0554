/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "bench_table.h"

#include <algorithm>
#include <cstdio>

// Sorts its own copy, so the caller's order is kept. {9, 1, 4, 2} gives (2 + 4) / 2 = 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void TargetTally::Row(const std::string& figure, double value, const char* unit, const std::string& target, bool met) {
    // Counts print whole; figures with a unit to three places.
    const int places = *unit == 0 ? 0 : 3;
    // Judge() is called while the arguments are evaluated, so printing the row is also what counts
    // the target.
    std::printf("  %-48s %10.*f %-4s target %-10s %s\n", figure.c_str(), places, value, unit, target.c_str(),
                Judge(met));
}

// Each call adds to the tally, so call it once per target.
const char* TargetTally::Judge(bool met) {
    ++total_;
    if (met) ++met_;
    return met ? "met" : "NOT MET";
}

void TargetTally::Info(const std::string& figure, double value, const char* unit) {
    std::printf("  %-48s %10.3f %s\n", figure.c_str(), value, unit);
}

// Raises only failures_, which RunSections() turns into exit status 1; met_ and total_ stay as
// they are.
void TargetTally::Failure(const std::string& sentence) {
    std::printf("  FAILED: %s\n", sentence.c_str());
    ++failures_;
}
