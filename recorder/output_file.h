/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Checks on the output file before the encoder is started, so that the
 * user gets one clear sentence instead of a late SDK failure or a lost
 * file: it can be created, it is not the input, and an existing file is
 * replaced only when the user said so. Whether another job writes it is
 * the producer SDK's to tell, through its failure.
 */
#ifndef VANTROPEU_RECORDER_OUTPUT_FILE_H
#define VANTROPEU_RECORDER_OUTPUT_FILE_H

#include <string>

#include "recorder_options.h"

// A path made absolute against the current folder. The library moves the
// process's current folder to the executable's folder while it starts, so
// a relative output (or statistics) path would land there instead of where
// the user is.
std::string AbsolutePath(const std::string& path);

// Empty when a file can be created at path; otherwise the sentence saying why not.
std::string CheckOutputWritable(const std::string& path);

// Empty unless the output is a file that the input opens (also through a
// symbolic or hard link, or a protocol such as "file:" or "concat:").
std::string CheckOutputIsNotInput(const std::string& output, const std::string& input);

// Empty when the output does not exist or may be replaced: -y replaces, -n
// never does, and otherwise the user is asked on a terminal (stdin and
// stderr); without one the file is kept.
std::string CheckExistingOutput(const std::string& path, ExistingOutput policy);

#endif
