/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The size the producer SDK codes a picture at, as it states it: decoded
 * pictures are pushed at that size, so that each is scaled once, and the
 * report says why the file's size is not the one asked.
 */
#ifndef VANTROPEU_RECORDER_CODED_SIZE_H
#define VANTROPEU_RECORDER_CODED_SIZE_H

#include <functional>

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize& other) const { return width == other.width && height == other.height; }
};

// stated is false where the SDK states no rule or could not be asked: the
// size asked comes back.
struct CodedSize {
    FrameSize size;
    bool stated = false;
};

// The SDK's coded size for a picture of width x height under the audience
// chosen for the recording.
using CodedSizeRule = std::function<CodedSize(int width, int height)>;

// The size asked, unchanged: for a recording without an SDK rule to ask.
inline CodedSize AsAsked(int width, int height) { return {{width, height}, false}; }

#endif
