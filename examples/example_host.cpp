/* SPDX-License-Identifier: LGPL-2.1-or-later */
// A minimal host on the C interface, the one that hosts built with any
// compiler use: configures an encoder, encodes two seconds of a moving
// gradient with silence, and waits for the file to be finished. When a step
// fails it says which, with the library's and the producer SDK's words.
//   example_host [-v] [output path]   (-v prints the library's traces)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vantropeu_c.h"

namespace {

void PrintTrace(const VtChar* text, void*) {
    for (; *text != 0; ++text) {
        std::fputc(*text < 128 ? static_cast<char>(*text) : '?', stderr);
    }
    std::fputc('\n', stderr);
}

std::basic_string<VtChar> Widen(const char* text) {
    std::basic_string<VtChar> wide;
    for (; *text != '\0'; ++text) {
        wide.push_back(static_cast<VtChar>(static_cast<unsigned char>(*text)));
    }
    return wide;
}

// The library's table answers null for a code it does not know.
const char* OrUnknown(const char* text) { return text != nullptr ? text : "a code the library does not know"; }

// What failed, as far as the library knows: the set-up step that ended
// Encode, the latest failure code, each with its meaning, and the producer
// SDK's own words.
void PrintFailure(VtEncoder* encoder, const char* what) {
    std::fprintf(stderr, "example_host: %s\n", what);
    const unsigned int step = VantropeGetFailedStep(encoder);
    if (step != 0) {
        std::fprintf(stderr, "  failed step %s (0x%08X): %s\n", OrUnknown(VantropeErrorStep(step)), step,
                     OrUnknown(VantropeErrorText(step)));
    }
    const unsigned int code = VantropeGetLastError(encoder);
    if (code != 0) {
        std::fprintf(stderr, "  last error 0x%08X in %s: %s\n", code, OrUnknown(VantropeErrorStep(code)),
                     OrUnknown(VantropeErrorText(code)));
    }
    const char* reason = VantropeGetFailureReason(encoder);
    const bool has_reason = reason != nullptr && reason[0] != '\0';
    if (has_reason) {
        std::fprintf(stderr, "  producer SDK: %s\n", reason);
    }
    if (step == 0 && code == 0 && !has_reason) {
        std::fprintf(stderr, "  no step, code or reason recorded; -v shows the library's traces\n");
    }
    if (step != 0 && std::strcmp(OrUnknown(VantropeErrorStep(step)), "SetupDLLPaths") == 0) {
        std::fprintf(stderr, "  the library loads the producer SDK from the folder real beside this program:\n"
                             "  real/tools/encsession.dll on Windows, real/tools/encsession.so on Linux, with\n"
                             "  the SDK's plugins, codecs and common folders in real/; -v shows the library's\n"
                             "  traces, which name the path it tried\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "-v") == 0) {
        VantropeSetTraceListener(PrintTrace, nullptr);
        ++arg;
    }
    const char* output = arg < argc ? argv[arg] : "example.rm";
    const int width = 320, height = 240, fps = 25, seconds = 2;

    VtEncoder* encoder = VantropeCreate();
    if (encoder == nullptr) {
        std::fprintf(stderr, "example_host: no encoder object\n");
        return 1;
    }
    VantropeSetOutputPath(encoder, Widen(output).c_str());
    VantropeSetVideoSize(encoder, width, height);
    VantropeSetVideoFps(encoder, static_cast<float>(fps));
    const int started = VantropeEncode(encoder, 1, nullptr);
    if (started != 1) {
        char what[64];
        if (started < 0) {
            std::snprintf(what, sizeof what, "Encode failed with the producer SDK's code 0x%08X",
                          static_cast<unsigned int>(started));
        } else {
            std::snprintf(what, sizeof what, "Encode failed (result %d)", started);
        }
        PrintFailure(encoder, what);
        VantropeDestroy(encoder);
        return 1;
    }

    // One pushing thread per stream, as a capture host has.
    std::thread audio([&] {
        std::vector<unsigned char> block(176400 / fps, 0);
        for (int i = 0; i < fps * seconds; ++i) {
            VantropePushAudioData(encoder, block.data(), static_cast<int>(block.size()), 2, 44100);
        }
        VantropeFlushAudio(encoder);
    });
    std::thread video([&] {
        std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 4);
        for (int n = 0; n < fps * seconds; ++n) {
            for (size_t i = 0; i < frame.size(); ++i) {
                frame[i] = static_cast<unsigned char>(i / 4 + n * 3);
            }
            VantropePushVideoRGBData(encoder, width, height, width * 4, frame.data());
        }
        VantropeFlushVideo(encoder);
    });
    audio.join();
    video.join();

    while (VantropeDetectEncodeDone(encoder) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool failed = VantropeGetLastError(encoder) != 0;
    if (failed) {
        PrintFailure(encoder, "the encode failed");
    }
    std::printf("example_host: %s %s, %lld ms\n", failed ? "ended" : "wrote", output,
                static_cast<long long>(VantropeGetEncodedTimeStamp(encoder) / 1000));
    VantropeDestroy(encoder);
    return failed ? 1 : 0;
}
