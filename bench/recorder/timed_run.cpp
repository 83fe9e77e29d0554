/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "timed_run.h"

#include <sys/resource.h>

#include <chrono>

#include "child_process.h"

namespace {

// Longer than any run the benchmarks make, even on a loaded machine.
constexpr auto kLongestRun = std::chrono::minutes(20);

// Joins the whole seconds and the microseconds of a timeval: 2 s and 500000 us give 2.5.
double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace

TimedRun RunTimed(const std::vector<std::string>& argv) {
    TimedRun run;
    const double cpu_before = CpuSeconds(RUSAGE_CHILDREN);
    // The clock starts before the child is created, so the wall time includes the cost of starting
    // the process.
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child(argv);
    if (!child.Started()) {
        // The figures stay at zero and ok stays false, so a caller has to look at ok before it
        // divides by them. argv must hold at least the program's name.
        run.failure = argv[0] + " cannot be started";
        return run;
    }
    const bool ended = child.Wait(kLongestRun);
    run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu_seconds = CpuSeconds(RUSAGE_CHILDREN) - cpu_before;
    run.peak_resident_mib = static_cast<double>(child.PeakResidentBytes()) / (1024.0 * 1024.0);
    run.output = child.Stdout();
    // The exit status counts only once the child has ended; a run stopped by the time limit is a
    // failure whatever its status, and gets its own text below.
    run.ok = ended && child.ExitStatus() == 0;
    if (!ended) {
        run.failure = argv[0] + " did not end within 20 minutes";
    } else if (!run.ok) {
        run.failure = argv[0] + " failed (exit " + std::to_string(child.ExitStatus()) + "): " + child.Stderr();
    }
    return run;
}

double ProcessCpuSeconds() { return CpuSeconds(RUSAGE_SELF); }
