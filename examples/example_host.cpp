// A minimal host: configures an encoder, encodes two seconds of a moving
// gradient with silence, and waits for the file to be finished.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "vantropeu.h"

namespace {

void PrintTrace(const VtChar* text, void*) {
    for (; *text != 0; ++text) {
        std::fputc(*text < 128 ? static_cast<char>(*text) : '?', stderr);
    }
    std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = argc > 1 && argv[1][0] == '-' && argv[1][1] == 'v';
    if (verbose) {
        VantropeSetTraceListener(PrintTrace, nullptr);
    }
    const int width = 320, height = 240, fps = 25, seconds = 2;

    CVantrope encoder;
    const VtChar path[] = {'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'r', 'm', 0};
    encoder.SetOutputPath(path);
    encoder.SetVideoSize(width, height);
    encoder.SetVideoFps(static_cast<float>(fps));
    int started = encoder.Encode(1, nullptr);
    if (started != 1) {
        std::fprintf(stderr, "example_host: Encode failed (result %d, last error 0x%x)\n", started,
                     encoder.GetLastError());
        return 1;
    }

    // One pushing thread per stream, as a capture host has.
    std::thread audio([&] {
        std::vector<unsigned char> block(176400 / fps, 0);
        for (int i = 0; i < fps * seconds; ++i) {
            encoder.PushAudioData(block.data(), static_cast<int>(block.size()), 2, 44100);
        }
        encoder.FlushAudio();
    });
    std::thread video([&] {
        std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 4);
        for (int n = 0; n < fps * seconds; ++n) {
            for (size_t i = 0; i < frame.size(); ++i) {
                frame[i] = static_cast<unsigned char>(i / 4 + n * 3);
            }
            encoder.PushVideoRGBData(width, height, width * 4, frame.data());
        }
        encoder.FlushVideo();
    });
    audio.join();
    video.join();

    while (encoder.DetectEncodeDone() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("example_host: wrote example.rm, %lld ms, last error 0x%x\n",
                encoder.GetEncodedTimeStamp() / 1000, encoder.GetLastError());
    return encoder.GetLastError() == 0 ? 0 : 1;
}
