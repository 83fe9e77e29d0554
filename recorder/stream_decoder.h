/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Decodes one stream of an input with libavcodec, from the packets that
 * the input's reader hands to that stream. Video decodes with FFmpeg's frame
 * threading for files (slice threading only for live inputs, where frame
 * threading would delay every picture by a few frames).
 */
#ifndef VANTROPEU_RECORDER_STREAM_DECODER_H
#define VANTROPEU_RECORDER_STREAM_DECODER_H

#include <memory>
#include <string>

#include "input_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class StreamDecoder {
public:
    // Decodes the reader's video stream, or its audio stream.
    StreamDecoder(std::shared_ptr<InputReader> reader, bool video);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Opens the stream's decoder. False with the reason in *error.
    bool Open(std::string* error);

    // The next decoded frame, owned by the decoder until the next call; null
    // at the end of the stream or on a failure (then Failure() is set).
    AVFrame* NextFrame();
    // The frame's time on the recording's time line in seconds, from its
    // best-effort time stamp; NaN when it has none.
    double FrameSeconds(const AVFrame* frame) const;

    const StreamInfo& Info() const { return *info_; }
    const InputReader& Reader() const { return *reader_; }
    // Why decoding stopped before the end, the reader's failure included.
    std::string Failure() const;

private:
    bool FeedPacket();

    std::shared_ptr<InputReader> reader_;
    const bool video_;
    const StreamInfo* info_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool draining_ = false;
    std::string failure_;
};

#endif
