// A minimal host on the C interface, the one that hosts built with any
// compiler use: configures an encoder, encodes two seconds of a moving
// gradient with silence, and waits for the file to be finished.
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
    int started = VantropeEncode(encoder, 1, nullptr);
    if (started != 1) {
        std::fprintf(stderr, "example_host: Encode failed (result %d, last error 0x%x)\n", started,
                     VantropeGetLastError(encoder));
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
    const unsigned int last_error = VantropeGetLastError(encoder);
    std::printf("example_host: wrote %s, %lld ms, last error 0x%x\n", output,
                static_cast<long long>(VantropeGetEncodedTimeStamp(encoder) / 1000), last_error);
    VantropeDestroy(encoder);
    return last_error == 0 ? 0 : 1;
}
