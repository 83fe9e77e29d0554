/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The advice given to the user for each set-up step of the library; what
 * failed and what a code means are the library's own texts
 * (CVantrope::ErrorText and ErrorStep).
 */
#include "error_sentences.h"

#include <cstdio>
#include <cstring>

#include "vantropeu.h"

namespace {

// Builds the sentences shown for a failed start, refused settings or a failed write. A failed
// step's code is turned into the library's step name, which selects a row of a fixed table holding
// the advice for the user. The sentence functions join that advice with shared clauses for the
// last error and the SDK's reason. They keep no state, so the caller passes in the codes and
// reason it has read from the library.
struct StepAdvice {
    const char* step;  // the library's name of the step
    const char* what_to_do;
    bool chooses_audience = false;
};

// Rows are found by exact name, so each step text must match what CVantrope::ErrorStep returns,
// letter for letter. Rows that leave out the last field keep chooses_audience false.
const StepAdvice kSetupSteps[] = {
    {"SetupDLLPaths", "check that real/tools/encsession.so is installed beside vantropeu-record"},
    {"InitializeLogSystem", "check that the real/tools folder beside vantropeu-record is complete"},
    {"CreateJob", "reinstall the real folder beside vantropeu-record"},
    {"SetupInput", "choose another --size or --fps"},
    {"SetupPrefilters", "check that the real/plugins folder beside vantropeu-record is complete"},
    {"SetupDestination", "choose another --output path"},
    {"SetupMediaProfile", "choose another --picture-quality"},
    {"SetupAudiences", "choose an audience (and any --video-codec) from --list-audiences", true},
    {"SetupJob", "check the settings and try again with --verbose"},
};

// The advice for the failed step, or null when no set-up step failed.
const StepAdvice* AdviceFor(unsigned int failed_step) {
    const char* step = CVantrope::ErrorStep(failed_step);
    if (step == nullptr) return nullptr;
    for (const StepAdvice& advice : kSetupSteps) {
        if (std::strcmp(advice.step, step) == 0) return &advice;
    }
    // A step name without a row ends up like no failed step, so EncodeFailureSentence falls back
    // to its general wording.
    return nullptr;
}

std::string Hex(unsigned int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", code);
    return text;
}

std::string CodeClause(unsigned int code) { return "last error " + Hex(code) + " (" + LastErrorMeaning(code) + ")"; }

// Where the SDK could not be loaded, the words are the system loader's.
std::string ReasonClause(const std::string& reason, const char* speaker = "the SDK") {
    // An empty reason adds nothing, not even the separator, so callers can append the result
    // unconditionally.
    return reason.empty() ? std::string() : std::string("; ") + speaker + " says \"" + reason + "\"";
}

}  // namespace

std::string LastErrorMeaning(unsigned int code) {
    if (code == 0) return "no failure recorded";
    const char* meaning = CVantrope::ErrorText(code);
    return meaning != nullptr ? meaning : "unknown failure site";
}

std::string EncodeFailureSentence(int encode_result, unsigned int last_error, unsigned int failed_step,
                                  const std::string& sdk_reason) {
    const StepAdvice* advice = AdviceFor(failed_step);
    const bool not_loaded = advice != nullptr && std::strcmp(advice->step, "SetupDLLPaths") == 0;
    const std::string code_and_reason =
        CodeClause(last_error) + ReasonClause(sdk_reason, not_loaded ? "the system's loader" : "the SDK");
    // Tested before the step advice, so a negative result gets this wording even when a failed
    // step is known. The cast shows the status as its 32-bit pattern: -2147467259 prints as
    // 0x80004005.
    if (encode_result < 0) {
        return "the encoder could not start: the SDK failed with status " +
               Hex(static_cast<unsigned int>(encode_result)) + ", " + code_and_reason +
               "; run again with --verbose and check the SDK's log in real/tools";
    }
    if (advice != nullptr) {
        return std::string("the encoder could not start: ") + CVantrope::ErrorText(failed_step) + " (" + advice->step +
               " failed!), " + code_and_reason + "; " + advice->what_to_do;
    }
    return "the encoder could not start, " + code_and_reason + "; run again with --verbose to see the library's traces";
}

bool IsAudienceStepFailure(unsigned int failed_step) {
    const StepAdvice* advice = AdviceFor(failed_step);
    // The answer comes from the table's flag, so another step that concerns the audience needs
    // only its flag set there.
    return advice != nullptr && advice->chooses_audience;
}

std::string WritingFailureSentence(unsigned int last_error, const std::string& sdk_reason) {
    return "writing the file failed, " + CodeClause(last_error) + ReasonClause(sdk_reason) +
           "; the file holds what was written before; check the free disk space and "
           "run again with --verbose";
}

std::string SettingsFailureSentence(unsigned int last_error) {
    return "the encoder refused the settings, " + CodeClause(last_error) +
           "; check --output, --audience, --picture-quality and --video-codec";
}
