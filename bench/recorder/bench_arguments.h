/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The command line every benchmark of the recorder takes:
 *   [--quick] [--runs=N] [--seconds=S] [--cores=LIST] [section...]
 * --runs and --seconds hold over --quick; no section named means all.
 * --cores, for a benchmark that pins what it runs to cores, names them as
 * taskset's list does (0,1 or 4-5).
 */
#ifndef VANTROPEU_BENCH_RECORDER_BENCH_ARGUMENTS_H
#define VANTROPEU_BENCH_RECORDER_BENCH_ARGUMENTS_H

#include <string>
#include <vector>

struct BenchArguments {
    int runs = 3;                // pairs per figure, the median printed
    double seconds = 60;         // length of the inputs
    std::vector<bool> sections;  // one for each of the benchmark's sections
    std::string cores;           // the cores it pins runs to, where it does
};

struct BenchArgumentRules {
    int quick_runs = 1;
    double quick_seconds = 10;
    double most_seconds = 3600;
    std::vector<std::string> sections;  // the names a section is chosen by
    // The cores it pins runs to unless --cores names others; empty for a
    // benchmark that pins nothing, which refuses --cores.
    std::string default_cores;
};

// Reads the command line into `arguments`, whose runs and seconds hold the
// defaults on entry; false on a usage error.
bool ParseBenchArguments(int argc, char** argv, const BenchArgumentRules& rules, BenchArguments& arguments);

// The machine's load average, as the figures depend on it.
std::string LoadAverage();

#endif
