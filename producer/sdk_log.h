/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The SDK's own log: one process-wide text file, encsession.log, in the log
 * folder the host names through the LogSystem. Lines are written only while
 * a LogWriter has the log open; a folder that cannot be written only means
 * that nothing is logged. Failures go to the standard error stream while
 * no log is open, so that they are never lost silently.
 */
#ifndef VANTROPEU_PRODUCER_SDK_LOG_H
#define VANTROPEU_PRODUCER_SDK_LOG_H

#include <string>

namespace encsession::sdk_log {

constexpr const char* kFileName = "encsession.log";

void SetFolder(const std::string& folder);
// Opens the log file in the folder; false when it cannot be opened.
bool Open();
void Close();

void Info(const std::string& text);
void Error(const std::string& text);

// The text of the latest Error logged on the calling thread since the last
// call, "" when none: the failure that an operation just reported, in the
// words it was logged with.
std::string TakeLatestError();

// FFmpeg's text for an error code.
std::string ErrorText(int av_error);

}  // namespace encsession::sdk_log

#endif
