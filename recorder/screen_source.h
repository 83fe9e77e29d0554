/*
 * The screen of an X11 display as the input, grabbed with XGetImage at the
 * recording's frame rate and scaled to the chosen size. The screen has no
 * sound: a screen recording is video only.
 */
#ifndef VANTROPEU_RECORDER_SCREEN_SOURCE_H
#define VANTROPEU_RECORDER_SCREEN_SOURCE_H

#include <string>

#include "media_source.h"
#include "recorder_options.h"

constexpr double kScreenFps = 15.0;
constexpr int kScreenFitWidth = 1280;
constexpr int kScreenFitHeight = 720;

// Makes Xlib safe for the several threads that use it (the screen grabber,
// the preview); called before any other Xlib call.
void PrepareXlibForThreads();

// False with the sentence in *error when the display cannot be grabbed.
bool OpenScreen(const RecorderOptions& options, MediaInput& input, std::string* error);

#endif
