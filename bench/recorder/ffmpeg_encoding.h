/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The ffmpeg command line that the recorder's benchmarks compare against:
 * the options that make ffmpeg encode as our producer SDK does for the
 * library's job, taken from the SDK's own tables and rules rather than
 * restated: the coded picture size and frame rate under the audience's caps
 * (scaled bilinearly, as the SDK scales), the video rate that the
 * audience's total leaves, the encoder's rate control, the encoder's
 * options for the library's "low" complexity (rate-distortion macroblock
 * decision, EPZS motion search), a key frame every 10 s and at no scene
 * change of the encoder's own; ac3 at the audience's audio rate, 44.1 kHz
 * stereo. Both sides do the same encoding work. The SDK's prefilters (the
 * black level, the audio gain) are no encoder settings and are left out.
 */
#ifndef VANTROPEU_BENCH_RECORDER_FFMPEG_ENCODING_H
#define VANTROPEU_BENCH_RECORDER_FFMPEG_ENCODING_H

#include <string>
#include <vector>

#include "audience_list.h"

// "ffmpeg" with the options every command of the benchmarks starts with:
// no console input, errors only, output replaced.
std::vector<std::string> FfmpegCommand();

// The output options for width x height frames at fps frames per second,
// coded for audience.
std::vector<std::string> SdkEncodingArguments(const AudienceInfo& audience, int width, int height, double fps);

// Appends more to command.
void Append(std::vector<std::string>& command, const std::vector<std::string>& more);

#endif
