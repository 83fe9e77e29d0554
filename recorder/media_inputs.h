/*
 * Opens the input that the options name: the test pattern, a media file or
 * the screen.
 */
#ifndef VANTROPEU_RECORDER_MEDIA_INPUTS_H
#define VANTROPEU_RECORDER_MEDIA_INPUTS_H

#include <string>

#include "media_source.h"
#include "recorder_options.h"

// False with the sentence in *error when the input cannot be opened.
bool OpenMediaInput(const RecorderOptions& options, MediaInput& input, std::string* error);

#endif
