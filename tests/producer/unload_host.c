/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A host written in C that encodes a few short video-only recordings with
 * our producer SDK, one encoder object after the other:
 *   vantropeu_unload_host FILE ROUNDS
 * After each encode has ended and its object is destroyed, it looks for
 * encsession.so in /proc/self/maps. Being C, it defines no C++ symbols of
 * its own, so nothing here stands in for symbols the SDK would otherwise
 * bind the process to. Prints "round N: unloaded" or "round N: still
 * mapped"; exits 0 when the SDK was unloaded every time.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "vantropeu_c.h"

#define WIDTH 64
#define HEIGHT 48
#define FRAMES 10

static int SdkMapped(void) {
    char line[4096];
    int mapped = 0;
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == NULL) {
        return 1;
    }
    while (fgets(line, sizeof line, maps) != NULL) {
        if (strstr(line, "encsession.so") != NULL) {
            mapped = 1;
        }
    }
    fclose(maps);
    return mapped;
}

static void Pause(void) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

static int EncodeOnce(const char* file) {
    static unsigned char frame[WIDTH * HEIGHT * 4];
    VtChar path[1024];
    size_t i;
    int sent;
    int polls;
    VtEncoder* encoder = VantropeCreate();
    for (i = 0; file[i] != '\0' && i + 1 < sizeof path / sizeof path[0]; ++i) {
        path[i] = (VtChar)(unsigned char)file[i];
    }
    path[i] = 0;
    VantropeSetOutputPath(encoder, path);
    VantropeSetVideoSize(encoder, WIDTH, HEIGHT);
    VantropeSetVideoFps(encoder, 25.0f);
    if (VantropeEncode(encoder, 0, NULL) != 1) {
        VantropeDestroy(encoder);
        return 0;
    }
    for (sent = 0; sent < FRAMES; ++sent) {
        memset(frame, sent * 20, sizeof frame);
        VantropePushVideoRGBData(encoder, WIDTH, HEIGHT, WIDTH * 4, frame);
    }
    VantropeFlushVideo(encoder);
    for (polls = 0; polls < 6000 && VantropeDetectEncodeDone(encoder) != 1; ++polls) {
        Pause();
    }
    VantropeDestroy(encoder);
    return 1;
}

int main(int argc, char** argv) {
    int rounds;
    int round;
    int failures = 0;
    if (argc != 3 || sscanf(argv[2], "%d", &rounds) != 1) {
        fprintf(stderr, "usage: %s FILE ROUNDS\n", argv[0]);
        return 2;
    }
    for (round = 1; round <= rounds; ++round) {
        if (!EncodeOnce(argv[1])) {
            printf("round %d: encode failed\n", round);
            ++failures;
        } else if (SdkMapped()) {
            printf("round %d: still mapped\n", round);
            ++failures;
        } else {
            printf("round %d: unloaded\n", round);
        }
    }
    return failures == 0 ? 0 : 1;
}
