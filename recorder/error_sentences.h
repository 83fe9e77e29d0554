/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The one sentence that the recorder prints for a failure of the library:
 * what failed, the last-error code with its meaning, the producer SDK's own
 * words for it where it gave any (CVantrope::GetFailureReason), and what to
 * do. The meanings and the failed step come from the library's failure table.
 */
#ifndef VANTROPEU_RECORDER_ERROR_SENTENCES_H
#define VANTROPEU_RECORDER_ERROR_SENTENCES_H

#include <string>

// What a last-error code of the library means; "no failure recorded" for 0
// and "unknown failure site" for a code that is not in the table.
std::string LastErrorMeaning(unsigned int code);

// Encode did not return 1. failed_step is the library's GetFailedStep, 0
// when no set-up step failed; sdk_reason its GetFailureReason, "" for none.
std::string EncodeFailureSentence(int encode_result, unsigned int last_error, unsigned int failed_step,
                                  const std::string& sdk_reason);

// True when the failed step (GetFailedStep) is the one of choosing the audience.
bool IsAudienceStepFailure(unsigned int failed_step);

// A setter recorded a failure before Encode.
std::string SettingsFailureSentence(unsigned int last_error);

// The encode ended with a failure recorded while the streams were written.
std::string WritingFailureSentence(unsigned int last_error, const std::string& sdk_reason);

#endif
