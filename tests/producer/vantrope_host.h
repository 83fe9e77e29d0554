/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A host of the library with our producer SDK, as tests of the written
 * files need one: CVantrope set up with a size, a rate and an audience,
 * the test pattern and a 1 kHz tone pushed from one thread each, either as
 * fast as the library takes them (a file transcode) or paced by the wall
 * clock (a live capture), then flushed (or stopped) and waited for.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_VANTROPE_HOST_H
#define VANTROPEU_TESTS_PRODUCER_VANTROPE_HOST_H

#include <functional>
#include <string>

namespace vantrope_host {

struct Feed {
    std::string path;
    int width = 160;
    int height = 120;
    double fps = 25.0;
    const char* audience = nullptr;     // the SDK's default when null
    const char* video_codec = nullptr;  // SetVideoCodec's, when not null
    bool audio = true;
    double seconds = 3.0;
    bool live = false;
    int stop_after_frame = -1;  // Stop instead of flushing, after this frame
    // Called after each pushed frame with its number (in the pushing thread).
    std::function<void(int)> after_frame;
};

struct Outcome {
    int encode_result = 0;  // what Encode returned
    unsigned int last_error = 0;
    bool done = false;  // the encode ended within the deadline
    int frames_pushed = 0;
    unsigned int failed_step = 0;  // GetFailedStep, where Encode failed
    std::string failure_reason;    // GetFailureReason, where Encode failed
};

Outcome Record(const Feed& feed);

// A file name of this test process's own in the temporary folder.
std::string TempFile(const std::string& name);

}  // namespace vantrope_host

#endif
