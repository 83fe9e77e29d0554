/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What a finished recording holds, read back from the file itself with
 * libavformat: each stream's length, the frame size and rate, the sound's
 * rate and channels, and the bit rate. The closing summary states these
 * rather than what was asked for.
 */
#ifndef VANTROPEU_RECORDER_FILE_SUMMARY_H
#define VANTROPEU_RECORDER_FILE_SUMMARY_H

#include <string>

struct FileStream {
    bool present = false;
    std::string codec;
    double seconds = 0;  // the end of its last packet
    long long packets = 0;
    long long bytes = 0;
};

struct FileSummary {
    bool read = false;
    std::string error;  // why the file could not be read
    long long size_bytes = 0;
    FileStream video;
    FileStream audio;
    int width = 0;
    int height = 0;
    double fps = 0;  // the frame rate the file states
    int sample_rate = 0;
    int channels = 0;

    double Seconds() const { return video.seconds > audio.seconds ? video.seconds : audio.seconds; }
    // The whole file's bits per second over its length; 0 when empty.
    double BitRate() const;
};

FileSummary ReadFileSummary(const std::string& path);

#endif
