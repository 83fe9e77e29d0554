/*
 * The ffmpeg command line that the recorder's benchmarks compare against:
 * the options that make ffmpeg encode as our producer SDK does for the
 * library's job (rv20 at the audience's video rate within the same
 * rate-control buffer, a key frame every 10 s and at no scene change, the
 * simplest macroblock decision; ac3 at the audience's audio rate, 44.1 kHz
 * stereo), so that both sides do the same work.
 */
#ifndef VANTROPEU_BENCH_RECORDER_FFMPEG_ENCODING_H
#define VANTROPEU_BENCH_RECORDER_FFMPEG_ENCODING_H

#include <string>
#include <vector>

#include "audience_list.h"

// "ffmpeg" with the options every command of the benchmarks starts with:
// no console input, errors only, output replaced.
std::vector<std::string> FfmpegCommand();

// The output options for audience at fps frames per second.
std::vector<std::string> SdkEncodingArguments(const AudienceInfo& audience, double fps);

// Appends more to command.
void Append(std::vector<std::string>& command, const std::vector<std::string>& more);

#endif
