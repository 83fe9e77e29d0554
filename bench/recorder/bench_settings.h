/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What one run of the recorder's benchmark measures with: how many times
 * each figure is taken (its median is printed), how long the inputs are,
 * where the generated inputs and the recordings go, and the audience whose
 * rates both sides encode at.
 */
#ifndef VANTROPEU_BENCH_RECORDER_BENCH_SETTINGS_H
#define VANTROPEU_BENCH_RECORDER_BENCH_SETTINGS_H

#include <string>

#include "audience_list.h"

struct BenchSettings {
    int runs = 3;
    double seconds = 60;
    std::string folder;
    AudienceInfo audience;
};

#endif
