/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Where the log lines of FFmpeg (and of ALSA below libavdevice) go. The
 * recorder is the host of the FFmpeg it shares with our producer SDK: the
 * lines are kept off the terminal, where the recorder speaks in its own
 * sentences, unless --verbose asks for them. The SDK may route them into
 * its own log file instead.
 */
#ifndef VANTROPEU_RECORDER_FFMPEG_MESSAGES_H
#define VANTROPEU_RECORDER_FFMPEG_MESSAGES_H

#include <string>

// verbose: warnings and errors go to stderr, each line prefixed with
// "ffmpeg: "; otherwise they go nowhere.
void RouteFfmpegMessages(bool verbose);

// The last error line FFmpeg logged on the calling thread (for instance why
// a lavfi graph did not parse), cleared by the call; empty when none.
std::string TakeLastFfmpegError();

#endif
