/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Opens what the options name: the test pattern, or up to one video and
 * one audio source among --input, --screen, --camera and --microphone, each
 * FFmpeg input opened once. Decides the recording's frame size and rate, and
 * the size its frames are pushed at.
 */
#ifndef VANTROPEU_RECORDER_MEDIA_INPUTS_H
#define VANTROPEU_RECORDER_MEDIA_INPUTS_H

#include <string>

#include "coded_size.h"
#include "media_source.h"
#include "recorder_options.h"

enum class InputOpening {
    kOpened,
    kUsageError,  // the sources conflict, or the duration is below one frame
    kFailed,      // an input cannot be opened or recorded
};

// *sentence says why when it is not kOpened. The SDK's coded size of the
// size asked (coded_size) is the size decoded pictures are pushed at.
InputOpening OpenMediaInput(const RecorderOptions& options, const CodedSizeRule& coded_size, MediaInput& input,
                            std::string* sentence);

#endif
