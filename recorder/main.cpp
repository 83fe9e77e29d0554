/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * vantropeu-record: records the test pattern, a media file, the screen, a
 * camera or a microphone into a RealMedia file. Options, the installation
 * and the output are checked before the encoder is started, so that every
 * mistake gets one sentence and no half-made file.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audience_list.h"
#include "error_sentences.h"
#include "ffmpeg_messages.h"
#include "file_summary.h"
#include "interrupt_signals.h"
#include "media_inputs.h"
#include "output_file.h"
#include "preview_window.h"
#include "recorder_options.h"
#include "recording_report.h"
#include "recording_session.h"
#include "vantropeu.h"

namespace {

constexpr const char* kProgram = "vantropeu-record";

int UsageError(const std::string& sentence) {
    std::fprintf(stderr, "%s: %s.\nTry '%s --help' for more information.\n", kProgram, sentence.c_str(), kProgram);
    return kExitUsage;
}

int Failure(const std::string& sentence) {
    std::fprintf(stderr, "%s: %s.\n", kProgram, sentence.c_str());
    return kExitFailed;
}

void Say(FILE* stream, const char* kind, const std::string& sentence) {
    std::fprintf(stream, "%s: %s%s.\n", kProgram, kind, sentence.c_str());
}

int ListAudiences() {
    const AudienceList list = AskSdkAudiences();
    if (!list.loaded) return Failure(UnreadableSentence(list));
    std::fputs(FormatAudienceTable(list).c_str(), stdout);
    return kExitDone;
}

// The output's checks, in the order in which a mistake is most telling.
int CheckOutput(const RecorderOptions& options) {
    if (std::string problem = CheckOutputWritable(options.output_path); !problem.empty()) return Failure(problem);
    if (std::string problem = CheckOutputIsNotInput(options.output_path, options.input_url); !problem.empty()) {
        return UsageError(problem);
    }
    if (std::string problem = CheckExistingOutput(options.output_path, options.existing_output); !problem.empty()) {
        return Failure(problem);
    }
    return kExitDone;
}

bool WriteStats(const std::string& path, const std::string& json) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << json;
    return static_cast<bool>(file.flush());
}

int Record(RecorderOptions options) {
    // An unknown audience is a usage error at once; an SDK that gives no
    // audience is named when the encoder fails on it.
    const AudienceList audiences = AskSdkAudiences();
    bool usage = false;
    const std::string audience_problem = InstalledAudienceProblem(audiences, options.audience, &usage);
    if (usage) return UsageError(audience_problem);
    options.output_path = AbsolutePath(options.output_path);
    if (!options.stats_path.empty()) options.stats_path = AbsolutePath(options.stats_path);
    if (const int status = CheckOutput(options); status != kExitDone) return status;

    MediaInput input;
    std::string problem;
    const CodedSizeRule coded_size = [&options](int width, int height) {
        return AskCodedSize(options.audience, width, height);
    };
    switch (OpenMediaInput(options, coded_size, input, &problem)) {
        case InputOpening::kOpened:
            break;
        case InputOpening::kUsageError:
            return UsageError(problem);
        case InputOpening::kFailed:
            return Failure(problem);
    }

    RecordingControls controls;
    controls.stop_requested = InterruptRequested;
    controls.stop_signal = InterruptSignal;
    controls.show_progress = !options.quiet;
    controls.say_stopping = !options.quiet;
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
    preview.Close();  // the preview ends with the recording
    if (IsAudienceStepFailure(result.failed_step) && !audience_problem.empty()) return Failure(audience_problem);
    if (!result.failure.empty()) return Failure(result.failure);

    const RecordingReport report = MakeReport(options, input, result, ReadFileSummary(options.output_path), audiences);
    if (!options.quiet) {
        for (const std::string& line : report.summary) Say(stdout, "", line);
        std::fflush(stdout);
        if (!result.lost_source.empty()) Say(stderr, "", result.lost_source);
        for (const std::string& warning : report.warnings) Say(stderr, "warning: ", warning);
    }
    if (!options.stats_path.empty() && !WriteStats(options.stats_path, report.json)) {
        return Failure("the statistics cannot be written to '" + options.stats_path + "' (" + std::strerror(errno) +
                       "); the recording itself is complete");
    }
    return result.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
    // The preview window and the library's preview both use Xlib, each from
    // a thread of its own.
    PrepareXlibForThreads();
    const OptionsParse parse = ParseRecorderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse.ok) return UsageError(parse.error);
    const RecorderOptions& options = parse.options;
    RouteFfmpegMessages(options.verbose);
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
