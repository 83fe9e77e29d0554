/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Wall and CPU time and peak memory: of a child process run to its end (the
 * recorder, the ffmpeg command line, another benchmark), and the CPU time of
 * this process itself.
 * A child's CPU time is what the kernel accounts to the children this
 * process has waited for, read before and after, so children are run one
 * at a time.
 */
#ifndef VANTROPEU_BENCH_RECORDER_TIMED_RUN_H
#define VANTROPEU_BENCH_RECORDER_TIMED_RUN_H

#include <string>
#include <vector>

struct TimedRun {
    bool ok = false;      // ran and exited with status 0
    std::string failure;  // why not, with the child's error output
    double wall_seconds = 0;
    double cpu_seconds = 0;        // user + system, all of its threads
    double peak_resident_mib = 0;  // the most memory it had resident at once
    std::string output;            // its standard output
};

// Runs argv[0] (searched in PATH) with argv to its end.
TimedRun RunTimed(const std::vector<std::string>& argv);

// User + system time of every thread of this process so far.
double ProcessCpuSeconds();

#endif
