/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A host written in C, built against an installed Vantropeu only: the
 * Debian packages through pkg-config, or the Windows SDK archive's headers
 * and import library. Encodes one second of video frames to the file named
 * by its argument through the producer SDK in real/ beside it, and exits 0
 * only if the encode ran to its end without a failure code; otherwise it
 * says what failed, in the library's and the SDK's words.
 *   c_host OUTPUT
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "vantropeu_c.h"
#include "vantropeu_version.h"

#define WIDTH 160
#define HEIGHT 120
#define FPS 25
#define FRAMES 25
#define DONE_DEADLINE_SECONDS 60

static void Widen(const char* text, VtChar* wide, size_t room) {
    size_t i;
    for (i = 0; text[i] != '\0' && i + 1 < room; ++i) {
        wide[i] = (VtChar)(unsigned char)text[i];
    }
    wide[i] = 0;
}

static const char* OrUnknown(const char* text) { return text != NULL ? text : "a code the library does not know"; }

/* The set-up step that ended VantropeEncode, the latest failure code, each
 * with its meaning, and the producer SDK's own words. */
static void PrintFailure(VtEncoder* encoder, const char* what) {
    const unsigned int step = VantropeGetFailedStep(encoder);
    const unsigned int code = VantropeGetLastError(encoder);
    const char* reason = VantropeGetFailureReason(encoder);
    fprintf(stderr, "c_host: %s\n", what);
    if (step != 0) {
        fprintf(stderr, "  failed step %s (0x%08X): %s\n", OrUnknown(VantropeErrorStep(step)), step,
                OrUnknown(VantropeErrorText(step)));
    }
    if (code != 0) {
        fprintf(stderr, "  last error 0x%08X in %s: %s\n", code, OrUnknown(VantropeErrorStep(code)),
                OrUnknown(VantropeErrorText(code)));
    }
    if (reason != NULL && reason[0] != '\0') {
        fprintf(stderr, "  producer SDK: %s\n", reason);
    }
}

/* The library finished the file, or the deadline passed. */
static int WaitForEncodeDone(VtEncoder* encoder) {
    const time_t deadline = time(NULL) + DONE_DEADLINE_SECONDS;
    while (VantropeDetectEncodeDone(encoder) == 0) {
        if (time(NULL) > deadline) {
            return 0;
        }
    }
    return 1;
}

int main(int argc, char** argv) {
    static unsigned char frame[WIDTH * HEIGHT * 4];
    VtChar path[1024];
    VtEncoder* encoder;
    unsigned int last_error;
    VtInt64 end_us;
    int result, n, done;

    if (argc != 2) {
        fprintf(stderr, "usage: c_host OUTPUT\n");
        return 2;
    }
    encoder = VantropeCreate();
    if (encoder == NULL) {
        fprintf(stderr, "c_host: no encoder object\n");
        return 1;
    }
    Widen(argv[1], path, sizeof path / sizeof path[0]);
    VantropeSetOutputPath(encoder, path);
    VantropeSetVideoSize(encoder, WIDTH, HEIGHT);
    VantropeSetVideoFps(encoder, (float)FPS);

    result = VantropeEncode(encoder, 0, NULL);
    if (result != 1) {
        char what[48];
        snprintf(what, sizeof what, "Encode failed (result %d)", result);
        PrintFailure(encoder, what);
        VantropeDestroy(encoder);
        return 1;
    }
    for (n = 0; n < FRAMES; ++n) {
        memset(frame, (n * 10) & 0xff, sizeof frame);
        if (VantropePushVideoRGBData(encoder, WIDTH, HEIGHT, WIDTH * 4, frame) != 1) {
            fprintf(stderr, "c_host: frame %d refused\n", n);
        }
    }
    VantropeFlushVideo(encoder);
    VantropeFlushAudio(encoder);
    done = WaitForEncodeDone(encoder);
    last_error = VantropeGetLastError(encoder);
    end_us = VantropeGetEncodedTimeStamp(encoder);
    printf("c_host: Vantropeu %s, wrote %s, %ld ms, last error 0x%x%s\n", VANTROPEU_VERSION, argv[1],
           (long)(end_us / 1000), last_error, done ? "" : ", not done in time");
    if (last_error != 0) {
        PrintFailure(encoder, "the encode failed");
    }
    if (done) {
        VantropeDestroy(encoder);
    }
    return done && last_error == 0 && end_us == (VtInt64)FRAMES * 1000000 / FPS ? 0 : 1;
}
