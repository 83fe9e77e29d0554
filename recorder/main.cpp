/*
 * vantropeu-record: records the test pattern, a media file or the screen
 * into a RealMedia file. Options are checked before the encoder is started,
 * so that every mistake gets one sentence and no half-made file.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audience_list.h"
#include "interrupt_signals.h"
#include "media_inputs.h"
#include "output_folder.h"
#include "recorder_options.h"
#include "recording_session.h"
#include "screen_source.h"
#include "stream_decoder.h"
#include "preview_window.h"
#include "vantropeu.h"

namespace {

constexpr const char* kProgram = "vantropeu-record";

int UsageError(const std::string& sentence) {
    std::fprintf(stderr, "%s: %s.\nTry '%s --help' for more information.\n", kProgram, sentence.c_str(),
                 kProgram);
    return kExitUsage;
}

int Failure(const std::string& sentence) {
    std::fprintf(stderr, "%s: %s.\n", kProgram, sentence.c_str());
    return kExitFailed;
}

int ListAudiences() {
    const AudienceList list = LoadInstalledAudiences();
    if (!list.loaded) {
        return Failure("the audience definitions cannot be read (" + list.error +
                       "); install the real folder beside " + kProgram);
    }
    std::fputs(FormatAudienceTable(list).c_str(), stdout);
    return kExitDone;
}

// Checks that need the installation: the audience must be one the SDK knows.
std::string CheckAudience(const RecorderOptions& options) {
    if (options.audience.empty()) return {};
    const AudienceList list = LoadInstalledAudiences();
    if (!list.loaded) {
        return "the audience '" + options.audience + "' cannot be checked: the audience definitions cannot be read (" +
               list.error + ")";
    }
    if (list.Find(options.audience) == nullptr) {
        return "unknown audience '" + options.audience + "'; --list-audiences shows the " +
               std::to_string(list.audiences.size()) + " audiences the encoder knows";
    }
    return {};
}

void PrintSummary(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result) {
    std::printf("%s: wrote %s: %.2f s of %dx%d video at %g fps%s from %s%s\n", kProgram,
                options.output_path.c_str(), result.encoded_seconds, input.width, input.height, input.fps,
                input.audio ? " with stereo audio" : "", input.description.c_str(),
                result.interrupted ? " (stopped by an interrupt)" : "");
}

int Record(RecorderOptions options) {
    if (std::string problem = CheckAudience(options); !problem.empty()) return UsageError(problem);
    options.output_path = AbsoluteOutputPath(options.output_path);
    if (std::string problem = CheckOutputWritable(options.output_path); !problem.empty()) {
        return Failure(problem);
    }
    MediaInput input;
    std::string problem;
    if (!OpenMediaInput(options, input, &problem)) return Failure(problem);

    RecordingControls controls;
    controls.stop_requested = InterruptRequested;
    PreviewWindow preview;
    if (options.preview) {
        if (!preview.Open(input.width, input.height, &problem)) {
            return Failure("the preview window cannot be opened (" + problem + "); run without --preview");
        }
        controls.preview_window = preview.Id();
    }
    if (!InstallInterruptHandlers()) {
        return Failure(std::string("the interrupt handler cannot be installed (") + std::strerror(errno) + ")");
    }

    RecordingResult result = RecordInput(options, input, controls);
    if (!result.failure.empty()) return Failure(result.failure);
    PrintSummary(options, input, result);
    return result.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
    // The screen grabber, the preview window and the library's preview all
    // use Xlib, each from a thread of its own.
    PrepareXlibForThreads();
    const OptionsParse parse = ParseRecorderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse.ok) return UsageError(parse.error);
    const RecorderOptions& options = parse.options;
    SetFfmpegMessages(options.verbose);
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, VANTROPEU_VERSION);
        return kExitDone;
    }
    if (options.list_audiences) return ListAudiences();
    return Record(options);
}
