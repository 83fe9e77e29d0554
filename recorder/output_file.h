/*
 * Checks that the output file can be created before the encoder is started,
 * so that the user gets one clear sentence instead of a late SDK failure.
 */
#ifndef VANTROPEU_RECORDER_OUTPUT_FOLDER_H
#define VANTROPEU_RECORDER_OUTPUT_FOLDER_H

#include <string>

// The path made absolute against the current folder. The library moves the
// process's current folder to the executable's folder while it starts, so
// a relative path would land there instead of where the user is.
std::string AbsoluteOutputPath(const std::string& path);

// Empty when a file can be created at path; otherwise the sentence saying why not.
std::string CheckOutputWritable(const std::string& path);

#endif
