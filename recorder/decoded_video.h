/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The video stream of an FFmpeg input as a video source: decoded pictures
 * laid on the recording's frames by their time stamps and converted, with
 * libswscale, to the chosen size in the pushed layout where they are not in
 * it already.
 */
#ifndef VANTROPEU_RECORDER_DECODED_VIDEO_H
#define VANTROPEU_RECORDER_DECODED_VIDEO_H

#include <memory>

#include "media_source.h"
#include "stream_decoder.h"

// layout: how its pictures are pushed; planar pictures that the decoder
// gives at the size asked in YUV 4:2:0 are pushed as they come.
std::unique_ptr<VideoSource> MakeDecodedVideo(std::unique_ptr<StreamDecoder> decoder, int width, int height, double fps,
                                              PictureLayout layout);

#endif
