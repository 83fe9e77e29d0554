/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The devices the recorder names by their own options, as FFmpeg inputs of
 * libavdevice: the X11 screen (x11grab, with the pointer drawn), a V4L2
 * camera and a microphone (PulseAudio, or ALSA where PulseAudio is missing).
 */
#ifndef VANTROPEU_RECORDER_DEVICE_INPUTS_H
#define VANTROPEU_RECORDER_DEVICE_INPUTS_H

#include <string>

#include "input_reader.h"
#include "recorder_options.h"

// The frame rate a screen is grabbed at unless --fps says otherwise.
constexpr double kScreenFps = 30.0;
// A screen's default frame size: its own, fitted within this.
constexpr int kScreenFitWidth = 1280;
constexpr int kScreenFitHeight = 720;

// The display the screen options name: --display, else $DISPLAY; empty
// when neither is set.
std::string ScreenDisplayName(const RecorderOptions& options);

InputRequest ScreenRequest(const RecorderOptions& options, const std::string& display);
InputRequest CameraRequest(const RecorderOptions& options);
// format: "pulse" or "alsa".
InputRequest MicrophoneRequest(const RecorderOptions& options, const std::string& format);

#endif
