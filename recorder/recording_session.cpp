#include "recording_session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "error_sentences.h"
#include "progress_line.h"
#include "trace_log.h"
#include "utf16_text.h"
#include "vantropeu.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

void ApplySettings(CVantrope& encoder, const RecorderOptions& options, const MediaInput& input,
                   const RecordingControls& controls) {
    encoder.SetOutputPath(Utf8ToUtf16(options.output_path).c_str());
    encoder.SetVideoSize(input.width, input.height);
    encoder.SetVideoFps(static_cast<float>(input.fps));
    if (!options.audience.empty()) encoder.SetAudiences(Utf8ToUtf16(options.audience).c_str());
    if (!options.picture_quality.empty()) {
        encoder.SetPictureQuality(Utf8ToUtf16(options.picture_quality).c_str());
    }
    if (controls.preview_window != 0) encoder.SetPreviewHwnd(static_cast<VtWindow>(controls.preview_window));
}

// Polls until the video writer has ended, stopping the encode once when an
// interrupt comes, and draws the progress line meanwhile.
bool WaitForEncodeDone(CVantrope& encoder, StreamPushers& pushers, const RecordingControls& controls,
                       ProgressLine& progress) {
    bool stopped = false;
    while (encoder.DetectEncodeDone() == 0) {
        if (!stopped && controls.stop_requested && controls.stop_requested()) {
            stopped = true;
            pushers.RequestStop();
            encoder.Stop();
            progress.Finish();
            std::fputs("vantropeu-record: stopping, finishing the file (Ctrl-C again aborts at once)\n", stderr);
        }
        progress.Update(encoder.GetEncodedTimeStamp());
        std::this_thread::sleep_for(kPollInterval);
    }
    return stopped;
}

}  // namespace

RecordingResult RecordInput(const RecorderOptions& options, MediaInput& input,
                            const RecordingControls& controls) {
    RecordingResult result;
    TraceLog traces(options.verbose);
    CVantrope encoder;
    ApplySettings(encoder, options, input, controls);
    if (encoder.GetLastError() != 0) {
        result.failure = SettingsFailureSentence(encoder.GetLastError());
        return result;
    }

    const int started = encoder.Encode(input.audio ? 1 : 0, nullptr);
    if (started != 1) {
        result.failure = EncodeFailureSentence(started, encoder.GetLastError(), traces.LastFailedStep());
        return result;
    }

    ProgressLine progress(input.duration_seconds);
    StreamPushers pushers(encoder, input);
    pushers.Start();
    result.interrupted = WaitForEncodeDone(encoder, pushers, controls, progress);
    // After a writer failure a pusher may still wait for room in a queue
    // that nobody empties; Stop lets it go.
    if (!pushers.Finished()) {
        pushers.RequestStop();
        encoder.Stop();
    }
    pushers.Join();
    progress.Finish(encoder.GetEncodedTimeStamp());

    result.encoded_seconds = encoder.GetEncodedTimeStamp() / 1e6;
    result.video = pushers.VideoStats();
    result.audio = pushers.AudioStats();
    const unsigned int last_error = encoder.GetLastError();
    if (last_error != 0 || result.video.refused != 0 || result.audio.refused != 0) {
        result.failure = WritingFailureSentence(last_error);
    } else if (!pushers.SourceFailure().empty()) {
        result.failure = "reading " + input.description + " failed (" + pushers.SourceFailure() +
                         "); the file holds what was read before";
    } else {
        result.exit_status = result.interrupted ? kExitInterrupted : kExitDone;
    }
    return result;
}
