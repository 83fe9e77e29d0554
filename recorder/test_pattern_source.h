/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The built-in test source: moving colour bars with a frame counter and a
 * time code, and a 1 kHz stereo tone.
 */
#ifndef VANTROPEU_RECORDER_TEST_PATTERN_SOURCE_H
#define VANTROPEU_RECORDER_TEST_PATTERN_SOURCE_H

#include "media_source.h"
#include "recorder_options.h"

constexpr int kTestPatternWidth = 640;
constexpr int kTestPatternHeight = 480;
constexpr double kTestPatternFps = 25.0;
constexpr double kTestPatternSeconds = 10.0;
constexpr double kTestToneHz = 1000.0;

MediaInput OpenTestPattern(const RecorderOptions& options);

#endif
