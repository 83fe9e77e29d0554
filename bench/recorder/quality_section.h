/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Picture quality at equal bits: the four contents at four audiences, each
 * made at the audience's coded size and frame rate, coded by our recorder
 * with rv20 and with rv40, by ffmpeg's rv20 and by x264's baseline profile;
 * PSNR and SSIM of each against the source, the bytes each spent, rv40's
 * lead in dB, their averages and the targets beside them.
 */
#ifndef VANTROPEU_BENCH_RECORDER_QUALITY_SECTION_H
#define VANTROPEU_BENCH_RECORDER_QUALITY_SECTION_H

#include "bench_table.h"
#include "quality_settings.h"

void RunQualityBenchmark(const QualitySettings& settings, TargetTally& tally);

#endif
