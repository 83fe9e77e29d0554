/*
 * The one sentence that the recorder prints for a failure of the library:
 * what failed, the last-error code with its meaning, and what to do.
 */
#ifndef VANTROPEU_RECORDER_ERROR_SENTENCES_H
#define VANTROPEU_RECORDER_ERROR_SENTENCES_H

#include <string>

// What a last-error code of the library means; "unknown failure site" for a
// code that is not in the table.
std::string LastErrorMeaning(unsigned int code);

// Encode did not return 1. failed_step_trace is the library's last
// "... failed!" trace text, or empty when none was written.
std::string EncodeFailureSentence(int encode_result, unsigned int last_error,
                                  const std::string& failed_step_trace);

// True when the trace is the one of choosing the audience.
bool IsAudienceStepFailure(const std::string& failed_step_trace);

// A setter recorded a failure before Encode.
std::string SettingsFailureSentence(unsigned int last_error);

// The encode ended with a failure recorded while the streams were written.
std::string WritingFailureSentence(unsigned int last_error);

#endif
