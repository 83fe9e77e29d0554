/*
 * One recording through the library's calling order: construct the encoder,
 * hand it the settings, Encode, push both streams on their own threads,
 * flush (or Stop on an interrupt), wait for DetectEncodeDone, destroy.
 */
#ifndef VANTROPEU_RECORDER_RECORDING_SESSION_H
#define VANTROPEU_RECORDER_RECORDING_SESSION_H

#include <functional>
#include <string>

#include "media_source.h"
#include "recorder_options.h"
#include "stream_pushers.h"

// The command's exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

struct RecordingResult {
    int exit_status = kExitFailed;
    std::string failure;          // the one sentence, empty on success
    bool interrupted = false;
    double encoded_seconds = 0;   // GetEncodedTimeStamp at the end
    PushStats video;
    PushStats audio;
};

struct RecordingControls {
    // Polled a few times a second; true stops the recording cleanly.
    std::function<bool()> stop_requested;
    // The window that shows the preview, 0 for none.
    unsigned long preview_window = 0;
};

RecordingResult RecordInput(const RecorderOptions& options, MediaInput& input,
                            const RecordingControls& controls);

#endif
