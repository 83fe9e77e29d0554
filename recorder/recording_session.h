/* SPDX-License-Identifier: LGPL-2.1-or-later */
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
#include "vantropeu_types.h"

// The command's exit statuses; a recording stopped by a signal exits with
// 128 + the signal's number (130 for Ctrl-C).
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;
constexpr int kExitSignalBase = 128;

struct RecordingResult {
    int exit_status = kExitFailed;
    std::string failure;           // the one sentence, empty on success
    unsigned int failed_step = 0;  // Encode failed: the library's GetFailedStep
    bool interrupted = false;
    int signal = 0;              // the signal that stopped it, 0 for another stop
    std::string lost_source;     // a device that went away and ended the input
    double encoded_seconds = 0;  // GetEncodedTimeStamp at the end
    double wall_seconds = 0;
    PushStats video;
    PushStats audio;
    long long silence_inserted = 0;  // audio samples
    long long samples_dropped = 0;
    // The library's own account of the encode, read once it was done.
    VtEncodeStatistics library{};
};

// The library's statistics of the encode so far (any thread, any time).
VtEncodeStatistics ReadStatistics(CVantrope& encoder);

struct RecordingControls {
    // Polled a few times a second; true stops the recording cleanly.
    std::function<bool()> stop_requested;
    // The signal behind a stop, 0 for none.
    std::function<int()> stop_signal;
    // The window that shows the preview, 0 for none.
    unsigned long preview_window = 0;
    // Draws the progress line on a terminal.
    bool show_progress = false;
    // Says on stderr that a stop is finishing the file.
    bool say_stopping = true;
};

RecordingResult RecordInput(const RecorderOptions& options, MediaInput& input, const RecordingControls& controls);

#endif
