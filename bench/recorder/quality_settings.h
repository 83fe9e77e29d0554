/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What one run of the quality benchmark measures with: the clips' length,
 * how many times the speed figures are taken (their median is printed),
 * the scratch folder, the recorder copies that code each codec and the
 * audiences as the library states them.
 */
#ifndef VANTROPEU_BENCH_RECORDER_QUALITY_SETTINGS_H
#define VANTROPEU_BENCH_RECORDER_QUALITY_SETTINGS_H

#include <string>

#include "audience_list.h"

struct QualitySettings {
    double seconds = 10;
    int runs = 3;
    std::string speed_cores = "0,1";  // the two the speed section runs on
    std::string folder;
    std::string rv20_recorder;
    std::string rv40_recorder;
    AudienceList audiences;
};

#endif
