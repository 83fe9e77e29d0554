/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Decodes what a recorded file holds, to check its content: one picture as
 * R,G,B, and the sound's frequency and level.
 */
#ifndef VANTROPEU_TESTS_RECORDER_MEDIA_DECODE_H
#define VANTROPEU_TESTS_RECORDER_MEDIA_DECODE_H

#include <string>
#include <vector>

// One decoded picture of a file's video, as 8-bit R,G,B, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    struct Rgb {
        int r, g, b;
    };
    Rgb At(int x, int y) const;
};

// The picture of video frame index (counted from 0); empty when the file
// has fewer frames or cannot be read.
Picture ProbePicture(const std::string& path, long long index);

// The sound of the file's audio stream from skip_seconds on: the frequency
// of its tone in Hz (from the first channel's crossings) and its peak level
// (1 is full scale); 0 without sound.
struct SoundFacts {
    double frequency = 0;
    double peak = 0;
};
SoundFacts ProbeSound(const std::string& path, double skip_seconds);

#endif
