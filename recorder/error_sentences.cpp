/*
 * The library's last-error codes and set-up step failures, each with its
 * meaning and the advice given to the user. This is the only table of them
 * in the recorder.
 */
#include "error_sentences.h"

#include <cstdio>

namespace {

struct CodeMeaning {
    unsigned int code;
    const char* meaning;
};

const CodeMeaning kLastErrorCodes[] = {
    {0x0, "no failure recorded"},
    // Settings.
    {0x45db003, "the output path was empty"},
    {0x45eb003, "the output path is longer than 259 characters"},
    {0x45fb003, "the audience name is longer than 63 characters"},
    {0x460b003, "the picture-quality name is longer than 63 characters"},
    // The job's input and its pins.
    {0x151b003, "the input's property bag could not be created"},
    {0x15bb003, "the input's plug-in type could not be set"},
    {0x165b003, "the input's real-time flag could not be set"},
    {0x16eb003, "the media input could not be built"},
    {0x178b003, "the job did not take the media input"},
    {0x181b003, "the input's plug-in name could not be read"},
    {0x18fb003, "the input has no audio pin"},
    {0x196b003, "the audio pin is not an input pin"},
    {0x19eb003, "the audio pin refused its option"},
    {0x1a7b003, "the audio pin has no format"},
    {0x1aeb003, "the audio pin refused the sample rate"},
    {0x1b5b003, "the audio pin refused the sample type"},
    {0x1bfb003, "the audio pin refused the channel layout"},
    {0x1c8b003, "the input has no video pin"},
    {0x1d2b003, "the video pin is not an input pin"},
    {0x1dab003, "the video pin refused its option"},
    {0x1e3b003, "the video pin has no format"},
    {0x1eab003, "the frame size is below 1 pixel"},
    {0x1f1b003, "the video pin refused the frame size"},
    {0x1f8b003, "the video pin refused the pixel type"},
    {0x1ffb003, "the video pin refused the frame rate"},
    {0x2c0b003, "the output path does not fit once converted for the SDK"},
    // Prefilters.
    {0x21cb003, "the job's input could not be read back for the prefilters"},
    {0x234b003, "the black-level prefilter's property bag could not be created"},
    {0x240b003, "the black-level prefilter's plug-in type could not be set"},
    {0x24ab003, "the black-level prefilter's plug-in name could not be set"},
    {0x253b003, "the black-level prefilter could not be built"},
    {0x275b003, "the audio-gain prefilter's property bag could not be created"},
    {0x281b003, "the audio-gain prefilter's plug-in type could not be set"},
    {0x28bb003, "the audio-gain prefilter's plug-in name could not be set"},
    {0x295b003, "the audio-gain prefilter could not be built"},
    {0x29eb003, "the audio-gain prefilter refused its gain"},
    // Media profile, audiences and commit.
    {0x2fdb003, "the media profile could not be set up"},
    {0x318b003, "the media profile refused the video mode"},
    {0x322b003, "the media profile's audio mode could not be read"},
    {0x35ab003, "the job's output profile could not be read for the audiences"},
    {0x35bb003, "the media profile could not be read for the audiences"},
    {0x35cb003, "the audience definitions could not be opened"},
    {0x35db003, "the audience name does not fit once converted for the SDK"},
    {0x379b003, "the audience (the one named, or the SDK's default) is not among the SDK's definitions"},
    {0x381b003, "the media profile refused the audience"},
    {0x3f1b003, "the job could not be committed"},
    // Encode.
    {0x52ab003, "the frame rate is not usable"},
    {0x531b003, "the encoding job could not be started"},
    {0x53fb003, "the sample allocator could not be created"},
    {0x545b003, "the video writer thread could not be created"},
    {0x546b003, "the audio writer thread could not be created"},
    {0x520b003, "this encoder object has already encoded"},
    {0x521b003, "another encoder of this process is encoding"},
    {0x536b003, "the encoding job did not report that it started"},
    // Video writer.
    {0x5a0b003, "no sample could be had for a video frame"},
    {0x5b0b003, "a video frame's times could not be set"},
    {0x5beb003, "the SDK refused a video frame (often: the disk is full or cannot be written)"},
    {0x5efb003, "no sample could be had for the audio end of stream"},
    {0x5fbb003, "the audio end-of-stream times could not be set"},
    {0x604b003, "the SDK refused the audio end of stream"},
    {0x60fb003, "no sample could be had for the video end of stream"},
    {0x61ab003, "the video end-of-stream flags could not be set"},
    {0x622b003, "the video end-of-stream times could not be set"},
    {0x62bb003, "the SDK refused the video end of stream"},
    {0x630b003, "the encoding job did not report the end of encoding"},
    // Audio writer.
    {0x668b003, "no sample could be had for an audio block"},
    {0x677b003, "an audio block's times could not be set"},
    {0x682b003, "the SDK refused an audio block (often: the disk is full or cannot be written)"},
    // Statistics.
    {0x6a0b003, "no statistics struct was given, or one smaller than the first version's"},
    // Statuses of the library itself.
    {0x80004005, "generic failure"},
    {0x80004003, "a null reference was handed over"},
};

struct StepAdvice {
    const char* trace;
    const char* what_failed;
    const char* what_to_do;
    bool chooses_audience = false;
};

const StepAdvice kSetupSteps[] = {
    {"SetupDLLPaths failed!", "loading the producer SDK failed",
     "check that real/tools/encsession.so is installed beside vantropeu-record"},
    {"InitializeLogSystem failed!", "setting up the SDK's log failed",
     "check that the real/tools folder beside vantropeu-record is complete"},
    {"CreateJob failed!", "creating the encoding job failed",
     "reinstall the real folder beside vantropeu-record"},
    {"SetupInput failed!", "setting up the job's input failed",
     "choose another --size or --fps"},
    {"SetupPrefilters failed!", "setting up the prefilters failed",
     "check that the real/plugins folder beside vantropeu-record is complete"},
    {"SetupDestination failed!", "setting up the output file failed",
     "choose another --output path"},
    {"SetupMediaProfile failed!", "setting up the media profile failed",
     "choose another --picture-quality"},
    {"SetupAudiences failed!", "choosing the audience failed",
     "choose an audience from --list-audiences", true},
    {"SetupJob failed!", "committing the encoding job failed",
     "check the settings and try again with --verbose"},
};

std::string Hex(unsigned int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", code);
    return text;
}

std::string CodeClause(unsigned int code) {
    return "last error " + Hex(code) + " (" + LastErrorMeaning(code) + ")";
}

}  // namespace

std::string LastErrorMeaning(unsigned int code) {
    for (const CodeMeaning& entry : kLastErrorCodes) {
        if (entry.code == code) return entry.meaning;
    }
    return "unknown failure site";
}

std::string EncodeFailureSentence(int encode_result, unsigned int last_error,
                                  const std::string& failed_step_trace) {
    if (encode_result < 0) {
        return "the encoder could not start: the SDK failed with status " +
               Hex(static_cast<unsigned int>(encode_result)) + ", " + CodeClause(last_error) +
               "; run again with --verbose and check the SDK's log in real/tools";
    }
    for (const StepAdvice& step : kSetupSteps) {
        if (failed_step_trace == step.trace) {
            return std::string("the encoder could not start: ") + step.what_failed + " (" +
                   step.trace + "), " + CodeClause(last_error) + "; " + step.what_to_do;
        }
    }
    return "the encoder could not start, " + CodeClause(last_error) +
           "; run again with --verbose to see the library's traces";
}

bool IsAudienceStepFailure(const std::string& failed_step_trace) {
    for (const StepAdvice& step : kSetupSteps) {
        if (failed_step_trace == step.trace) return step.chooses_audience;
    }
    return false;
}

std::string WritingFailureSentence(unsigned int last_error) {
    return "writing the file failed, " + CodeClause(last_error) +
           "; the file holds what was written before; check the free disk space and "
           "run again with --verbose";
}

std::string SettingsFailureSentence(unsigned int last_error) {
    return "the encoder refused the settings, " + CodeClause(last_error) + "; check --output, --audience and --picture-quality";
}
