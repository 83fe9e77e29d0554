/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The ffmpeg command line that the recorder's benchmarks compare against:
 * the options that make ffmpeg do the encoding work our producer SDK does
 * for the library's job, stated by the benchmark itself from what the
 * public interface answers (through the recorder's questions,
 * audience_list.h) and from a small table of its own. From the library:
 * the coded picture size (GetCodedVideoSize, scaled bilinearly as
 * the SDK scales) and the audience's rates and frame-rate cap
 * (GetAudienceInfo). From the table: the rate control, the key-frame
 * distance and the encoder options that our SDK chooses for the library's
 * "low" complexity, and ac3 at the audience's audio rate, 44.1 kHz stereo.
 * The table is the benchmark's own statement of those choices: a change of
 * them in the SDK shows as a gap between the two sides' figures, not here.
 * The SDK's prefilters (the black level, the audio gain) are no encoder
 * settings and are left out.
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
// coded for the SDK's default audience, whose facts are `audience`.
std::vector<std::string> SdkEncodingArguments(const AudienceInfo& audience, int width, int height, double fps);

// Appends more to command.
void Append(std::vector<std::string>& command, const std::vector<std::string>& more);

#endif
