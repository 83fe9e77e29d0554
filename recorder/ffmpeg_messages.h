/*
 * Where FFmpeg's own log lines go. The recorder is the host of the FFmpeg
 * it shares with our producer SDK: its lines are kept off the terminal,
 * where the recorder speaks in its own sentences, unless --verbose asks for
 * them. The SDK may route them into its own log file instead.
 */
#ifndef VANTROPEU_RECORDER_FFMPEG_MESSAGES_H
#define VANTROPEU_RECORDER_FFMPEG_MESSAGES_H

// verbose: warnings and errors go to stderr, each line prefixed with
// "ffmpeg: "; otherwise they go nowhere.
void RouteFfmpegMessages(bool verbose);

#endif
