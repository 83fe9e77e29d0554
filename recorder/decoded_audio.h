/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audio stream of an FFmpeg input as an audio source: decoded and
 * converted with libswresample to 16-bit stereo at 44100 Hz, kept on the
 * recording's time line by its time stamps.
 */
#ifndef VANTROPEU_RECORDER_DECODED_AUDIO_H
#define VANTROPEU_RECORDER_DECODED_AUDIO_H

#include <memory>

#include "media_source.h"
#include "stream_decoder.h"

std::unique_ptr<AudioSource> MakeDecodedAudio(std::unique_ptr<StreamDecoder> decoder);

#endif
