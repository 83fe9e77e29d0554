/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The cost of coding rv40: a 1280x720 file at 30 fps transcoded on two
 * cores (taskset) by our recorder with rv40 and by ffmpeg's rv20 in one
 * pass at the same settings as the quality table's; the medians of their
 * wall times and peak resident memory beside the targets (at most 1.5
 * times ffmpeg's time, at most ffmpeg's memory and a fifth).
 */
#ifndef VANTROPEU_BENCH_RECORDER_TRANSCODE_SPEED_SECTION_H
#define VANTROPEU_BENCH_RECORDER_TRANSCODE_SPEED_SECTION_H

#include "bench_table.h"
#include "quality_settings.h"

void RunTranscodeSpeedBenchmark(const QualitySettings& settings, TargetTally& tally);

#endif
