/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Live capture at 1280x720 and 30 fps with stereo audio: a host pushes
 * pre-rendered pictures and 20 ms audio blocks at the real rate through the
 * library into our SDK, so that only the library and the SDK spend the
 * process's CPU time; ffmpeg encodes the same pictures and tone in real
 * time (-re) at the same settings. The pictures are planar YUV 4:2:0, as a
 * live source's decoder (a camera, a pipe) gives them and the recorder
 * pushes them (PushVideoYUV420Data), and as ffmpeg reads them. Printed beside their targets: the CPU ratio
 * (at most 1.0), Encode's start-up and the time from the last flush to
 * DetectEncodeDone returning 1 (each under 50 ms), and that the file keeps
 * every frame.
 */
#ifndef VANTROPEU_BENCH_RECORDER_LIVE_BENCH_H
#define VANTROPEU_BENCH_RECORDER_LIVE_BENCH_H

#include "bench_settings.h"
#include "bench_table.h"

void RunLiveBenchmark(const BenchSettings& settings, TargetTally& tally);

#endif
