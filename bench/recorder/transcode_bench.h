/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Files converted as fast as they go: for each frame size, a generated
 * input with stereo audio is transcoded by vantropeu-record and by the
 * ffmpeg command line with the same settings, in pairs; the medians of
 * their wall and CPU times, their peak resident memory and of the pairs'
 * ratios are printed, the wall ratio beside its target (at most 1.0 at every
 * size) and the memory ratio beside its own (at most 1.0 at 1920x1080).
 */
#ifndef VANTROPEU_BENCH_RECORDER_TRANSCODE_BENCH_H
#define VANTROPEU_BENCH_RECORDER_TRANSCODE_BENCH_H

#include "bench_settings.h"
#include "bench_table.h"

void RunTranscodeBenchmark(const BenchSettings& settings, TargetTally& tally);

#endif
