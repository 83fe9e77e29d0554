/*
 * A media file as the input: its video converted to the encoder's frames of
 * the chosen size and rate, its audio to 16-bit stereo at 44100 Hz.
 */
#ifndef VANTROPEU_RECORDER_FILE_SOURCE_H
#define VANTROPEU_RECORDER_FILE_SOURCE_H

#include <string>

#include "media_source.h"
#include "recorder_options.h"

// False with the sentence in *error when the file cannot be decoded.
bool OpenMediaFile(const RecorderOptions& options, MediaInput& input, std::string* error);

#endif
