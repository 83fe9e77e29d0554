/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Reads a recorded file back with libavformat and libavcodec: its streams,
 * packet counts, stream ends and how many pictures decode.
 */
#ifndef VANTROPEU_TESTS_RECORDER_MEDIA_PROBE_H
#define VANTROPEU_TESTS_RECORDER_MEDIA_PROBE_H

#include <string>
#include <vector>

struct StreamFacts {
    std::string type;  // "video" or "audio"
    std::string codec;
    int width = 0;
    int height = 0;
    int sample_rate = 0;
    int channels = 0;
    long long packets = 0;
    long long decoded_frames = 0;  // video: pictures that decoded
    double end_seconds = 0;        // the latest packet end
};

struct MediaFacts {
    bool opened = false;
    std::string error;
    std::string format;
    double duration_seconds = 0;
    std::vector<StreamFacts> streams;

    const StreamFacts* Stream(const std::string& type) const;
};

MediaFacts ProbeMedia(const std::string& path);

#endif
