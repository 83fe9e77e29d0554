/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "recording_session.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "error_sentences.h"
#include "input_reader.h"
#include "progress_line.h"
#include "trace_log.h"
#include "utf16_text.h"
#include "vantropeu.h"

namespace {

// Upper bound on how late the end of the encode or a stop request is noticed: WaitForEncodeDone
// sleeps this long between two looks at the encoder, so it looks at most about fifty times a
// second.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Has to run before Encode. No setter's result is looked at here; RecordInput asks GetLastError
// once after all of them. Options left empty are not passed on, so the encoder keeps its own
// setting for those.
void ApplySettings(CVantrope& encoder, const RecorderOptions& options, const MediaInput& input,
                   const RecordingControls& controls) {
    encoder.SetOutputPath(Utf8ToUtf16(options.output_path).c_str());
    encoder.SetVideoSize(input.width, input.height);
    encoder.SetVideoFps(static_cast<float>(input.fps));
    if (input.video != nullptr && input.video->Layout() == PictureLayout::kYuv420) {
        encoder.SetVideoFormat(VT_VIDEO_YUV420);
    }
    if (!options.audience.empty()) encoder.SetAudiences(Utf8ToUtf16(options.audience).c_str());
    if (!options.picture_quality.empty()) {
        encoder.SetPictureQuality(Utf8ToUtf16(options.picture_quality).c_str());
    }
    if (!options.video_codec.empty()) encoder.SetVideoCodec(options.video_codec.c_str());
    if (controls.preview_window != 0) encoder.SetPreviewHwnd(static_cast<VtWindow>(controls.preview_window));
}

// -1 when the file cannot be examined, for instance before it exists, which keeps that case apart
// from an existing file of 0 bytes.
long long FileBytes(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// The media time is the library's; a frame is dropped when the library
// refused or dropped it, or when the recorder left the input's picture out.
ProgressState CurrentProgress(CVantrope& encoder, const StreamPushers& pushers, const MediaInput& input,
                              const std::string& output) {
    const VtEncodeStatistics library = ReadStatistics(encoder);
    ProgressState state;
    // Microseconds to seconds: 2,500,000 becomes 2.5.
    state.media_seconds = library.video_media_time_us / 1e6;
    // A duration above zero wins; only without one does the length stated by the input serve as
    // the total.
    state.total_seconds = input.duration_seconds > 0 ? input.duration_seconds : input.stated_seconds;
    const PushStats video = pushers.VideoStats();
    state.dropped = video.dropped + library.video_frames_refused + library.video_frames_dropped;
    state.repeated = video.repeated;
    state.file_bytes = FileBytes(output);
    return state;
}

// Polls until the video writer has ended, stopping the encode once when an
// interrupt comes, and draws the progress line meanwhile.
bool WaitForEncodeDone(CVantrope& encoder, StreamPushers& pushers, const MediaInput& input,
                       const RecorderOptions& options, const RecordingControls& controls, ProgressLine& progress) {
    // Latches the first stop, so the request, the Stop call and the message happen once. The loop
    // itself goes on afterwards until the encoder reports that it is done.
    bool stopped = false;
    while (encoder.DetectEncodeDone() == 0) {
        // Calling an empty std::function throws, so a caller that set no stop_requested is checked
        // for first.
        if (!stopped && controls.stop_requested && controls.stop_requested()) {
            stopped = true;
            // The pushers are told before the encoder is stopped, so a push that Stop releases
            // finds the request already made.
            pushers.RequestStop();
            encoder.Stop();
            progress.Finish();
            if (controls.say_stopping) {
                std::fputs("vantropeu-record: stopping, finishing the file (Ctrl-C again aborts at once)\n", stderr);
            }
        }
        if (progress.Due()) progress.Update(CurrentProgress(encoder, pushers, input, options.output_path));
        std::this_thread::sleep_for(kPollInterval);
    }
    return stopped;
}

// A device whose reading failed once it had started went away: the
// recording ends there, like at the end of the input.
std::string LostSource(const MediaInput& input, double seconds) {
    // Names the first lost reader only; an empty result means that none was lost. The time is
    // given to a tenth, so 12.34 reads as 12.3 s.
    for (const auto& reader : input.readers) {
        if (!reader->Lost()) continue;
        char at[32];
        std::snprintf(at, sizeof at, "%.1f", seconds);
        return reader->Description() + " went away after " + at + " s (" + reader->LossReason() +
               "); the file holds the recording up to then";
    }
    return {};
}

}  // namespace

VtEncodeStatistics ReadStatistics(CVantrope& encoder) {
    VtEncodeStatistics statistics{};
    // The library gets only a pointer, so the structure's size has to be filled in before the
    // call.
    statistics.size = sizeof statistics;
    encoder.GetStatistics(&statistics);
    return statistics;
}

// Runs one recording from start to end on the calling thread and returns when the pushers have
// ended. The result begins as kExitFailed, so each early return and each failure sentence leaves
// that status; only the last two branches replace it.
RecordingResult RecordInput(const RecorderOptions& options, MediaInput& input, const RecordingControls& controls) {
    RecordingResult result;
    // Declared ahead of the encoder and therefore destroyed after it, so it covers the encoder's
    // whole life.
    TraceLog traces(options.verbose);
    CVantrope encoder;
    ApplySettings(encoder, options, input, controls);
    if (encoder.GetLastError() != 0) {
        result.failure = SettingsFailureSentence(encoder.GetLastError());
        return result;
    }

    // Taken before Encode and read again after the join, so wall_seconds includes starting up and
    // finishing the file. A steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const int started = encoder.Encode(input.audio ? 1 : 0, nullptr);
    if (started != 1) {
        result.failed_step = encoder.GetFailedStep();
        result.failure =
            EncodeFailureSentence(started, encoder.GetLastError(), result.failed_step, encoder.GetFailureReason());
        return result;
    }

    ProgressLine progress(controls.show_progress);
    // Declared after the encoder it is given, so it is destroyed first.
    StreamPushers pushers(encoder, input);
    pushers.Start();
    result.interrupted = WaitForEncodeDone(encoder, pushers, input, options, controls, progress);
    // After a writer failure a pusher may still wait for room in a queue
    // that nobody empties; Stop lets it go.
    if (!pushers.Finished()) {
        pushers.RequestStop();
        encoder.Stop();
    }
    // The counts read below are final only once the pushing threads have ended.
    pushers.Join();
    ProgressState last = CurrentProgress(encoder, pushers, input, options.output_path);
    progress.Finish(last);

    result.encoded_seconds = encoder.GetEncodedTimeStamp() / 1e6;
    result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.video = pushers.VideoStats();
    result.audio = pushers.AudioStats();
    result.library = ReadStatistics(encoder);
    if (input.audio) {
        result.silence_inserted = input.audio->SilenceInserted();
        result.samples_dropped = input.audio->SamplesDropped();
    }
    result.signal = result.interrupted && controls.stop_signal ? controls.stop_signal() : 0;
    result.lost_source = LostSource(input, pushers.PushedSeconds());
    // The order ranks the outcomes. A writing failure outranks an interrupt. A reading failure
    // counts only when no source was lost, since a lost source is treated as the end of the input:
    // without an interrupt it still exits with kExitDone, and lost_source carries the sentence.
    const unsigned int last_error = encoder.GetLastError();
    if (last_error != 0 || result.video.refused != 0 || result.audio.refused != 0) {
        result.failure = WritingFailureSentence(last_error, encoder.GetFailureReason());
    } else if (result.lost_source.empty() && !pushers.SourceFailure().empty()) {
        result.failure = "reading " + input.description + " failed (" + pushers.SourceFailure() +
                         "); the file holds what was read before";
    } else if (result.interrupted) {
        // SIGINT is 2, giving 128 + 2 = 130; SIGTERM is 15, giving 143. A stop without a signal
        // uses kExitInterrupted.
        result.exit_status = result.signal != 0 ? kExitSignalBase + result.signal : kExitInterrupted;
    } else {
        result.exit_status = kExitDone;
    }
    return result;
}
