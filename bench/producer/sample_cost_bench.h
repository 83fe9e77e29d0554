/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What a picture costs our SDK, by the layout it comes in: CPU seconds of
 * the whole process per frame (the SDK's threads: conversion, encoding,
 * writing) for 100 video-only frames pushed through the pin as fast as it
 * takes them, at 640x480 and 1280x720, at the default audience (which
 * codes both sizes uncapped). Three rows for each size:
 *  - RGB32 samples, as a screen capture gives them;
 *  - YUV 4:2:0 samples, as a decoder or camera gives them (pin type 11);
 *  - YUV 4:2:0 through RGB32: the host converts each picture to RGB32 and
 *    the SDK converts it back, the way a decoded picture had to go while
 *    the SDK took RGB32 only. Its host conversion is counted in the row.
 * An SDK that does not take YUV 4:2:0 shows that row as refused.
 */
#ifndef VANTROPEU_BENCH_PRODUCER_SAMPLE_COST_BENCH_H
#define VANTROPEU_BENCH_PRODUCER_SAMPLE_COST_BENCH_H

#include "sdk_driver.h"

namespace sample_cost_bench {

// Prints the figures; false when an encode that should run failed.
bool Run(sdk_driver::SdkLibrary& sdk);

}  // namespace sample_cost_bench

#endif
