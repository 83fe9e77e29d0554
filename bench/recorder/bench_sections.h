/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * How a benchmark of the recorder ends its run: the chosen sections in
 * their order, each tallying its figures against their targets, the
 * scratch folder removed, and the tally printed with the load the figures
 * were taken under.
 */
#ifndef VANTROPEU_BENCH_RECORDER_BENCH_SECTIONS_H
#define VANTROPEU_BENCH_RECORDER_BENCH_SECTIONS_H

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "bench_arguments.h"
#include "bench_table.h"

// Runs each chosen section with `settings`, whose `folder` is removed at the
// end; the exit status: 1 where a figure could not be measured.
template <typename Settings>
int RunSections(const Settings& settings,
                std::initializer_list<std::pair<bool, void (*)(const Settings&, TargetTally&)>> sections) {
    TargetTally tally;
    for (const auto& [chosen, section] : sections) {
        if (!chosen) continue;
        section(settings, tally);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::filesystem::remove_all(settings.folder);

    std::printf("load average at the end %s\n", LoadAverage().c_str());
    std::printf("%d of %d targets met%s\n", tally.Met(), tally.Total(),
                tally.Failures() > 0 ? "; some figures could not be measured" : "");
    return tally.Failures() > 0 ? 1 : 0;
}

#endif
