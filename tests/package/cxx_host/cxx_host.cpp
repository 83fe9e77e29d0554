/* SPDX-License-Identifier: LGPL-2.1-or-later */
// A host written in C++ on CVantrope, built against an installed Vantropeu:
// encodes one second of 25 fps video with a 440 Hz stereo tone, one pushing
// thread per stream, to the file named by its argument, and exits 0 only if
// the encode ran to its end without a failure code; otherwise it says what
// failed, in the library's and the SDK's words.
//   cxx_host OUTPUT
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "vantropeu.h"

namespace {

const int kWidth = 320, kHeight = 240, kFps = 25, kFrames = 25;
const int kSampleRate = 44100, kChannels = 2;

void PushVideo(CVantrope& encoder) {
    std::vector<unsigned char> frame(kWidth * kHeight * 4);
    for (int n = 0; n < kFrames; ++n) {
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<unsigned char>(i / 4 + n * 5);
        }
        encoder.PushVideoRGBData(kWidth, kHeight, kWidth * 4, frame.data());
    }
    encoder.FlushVideo();
}

void PushAudio(CVantrope& encoder) {
    const int samples_per_block = kSampleRate / kFps;
    std::vector<short> block(samples_per_block * kChannels);
    for (int b = 0; b < kFrames; ++b) {
        for (int s = 0; s < samples_per_block; ++s) {
            const double t = static_cast<double>(b * samples_per_block + s) / kSampleRate;
            const short value = static_cast<short>(8000 * std::sin(2 * 3.14159265358979 * 440 * t));
            block[s * kChannels] = block[s * kChannels + 1] = value;
        }
        encoder.PushAudioData(reinterpret_cast<const unsigned char*>(block.data()),
                              static_cast<int>(block.size() * sizeof(short)), kChannels, kSampleRate);
    }
    encoder.FlushAudio();
}

const char* OrUnknown(const char* text) { return text != nullptr ? text : "a code the library does not know"; }

// The set-up step that ended Encode, the latest failure code, each with its
// meaning, and the producer SDK's own words.
void PrintFailure(CVantrope& encoder, const char* what) {
    std::fprintf(stderr, "cxx_host: %s\n", what);
    const unsigned int step = encoder.GetFailedStep();
    if (step != 0) {
        std::fprintf(stderr, "  failed step %s (0x%08X): %s\n", OrUnknown(CVantrope::ErrorStep(step)), step,
                     OrUnknown(CVantrope::ErrorText(step)));
    }
    const unsigned int code = encoder.GetLastError();
    if (code != 0) {
        std::fprintf(stderr, "  last error 0x%08X in %s: %s\n", code, OrUnknown(CVantrope::ErrorStep(code)),
                     OrUnknown(CVantrope::ErrorText(code)));
    }
    const char* reason = encoder.GetFailureReason();
    if (reason[0] != '\0') {
        std::fprintf(stderr, "  producer SDK: %s\n", reason);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cxx_host OUTPUT\n");
        return 2;
    }
    const std::string output = argv[1];
    std::u16string path(output.begin(), output.end());

    CVantrope encoder;
    encoder.SetOutputPath(path.c_str());
    encoder.SetVideoSize(kWidth, kHeight);
    encoder.SetVideoFps(static_cast<float>(kFps));
    const int started = encoder.Encode(1, nullptr);
    if (started != 1) {
        char what[48];
        std::snprintf(what, sizeof what, "Encode failed (result %d)", started);
        PrintFailure(encoder, what);
        return 1;
    }
    std::thread audio(PushAudio, std::ref(encoder));
    std::thread video(PushVideo, std::ref(encoder));
    audio.join();
    video.join();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (encoder.DetectEncodeDone() == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Leaves without the destructor, which would wait for the encode.
            std::fprintf(stderr, "cxx_host: the encode did not end within 60 s\n");
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const unsigned int last_error = encoder.GetLastError();
    std::printf("cxx_host: Vantropeu %s, wrote %s, %lld ms, last error 0x%x\n", VANTROPEU_VERSION, output.c_str(),
                encoder.GetEncodedTimeStamp() / 1000, last_error);
    if (last_error != 0) {
        PrintFailure(encoder, "the encode failed");
    }
    return last_error == 0 ? 0 : 1;
}
