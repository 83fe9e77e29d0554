/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One stream of an encode as FFmpeg's muxing example keeps it (an
 * OutputStream): its libavcodec encoder, the frame it fills and the packet
 * it receives, and the next presentation time. Its packets leave stamped
 * for the file (TimedPacket): times rescaled from the encoder's time base
 * to milliseconds.
 */
#ifndef VANTROPEU_PRODUCER_ENCODED_STREAM_H
#define VANTROPEU_PRODUCER_ENCODED_STREAM_H

#include <cstdint>
#include <string>

#include "packet_interleaver.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace encsession {

struct EncodedStream {
    int index = 0;  // the stream's number in the file
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t next_pts = 0;

    EncodedStream() = default;
    EncodedStream(const EncodedStream&) = delete;
    EncodedStream& operator=(const EncodedStream&) = delete;
    ~EncodedStream();
};

// The stream's packet for the file: it lasts the packet's duration, else
// `default_duration` ticks of the encoder's time base.
TimedPacket Timed(const EncodedStream& stream, std::int64_t default_duration);

// Logs what failed with FFmpeg's text of the error; returns the error.
int FailWith(int error, const std::string& what);

}  // namespace encsession

#endif
