/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * libavcodec's rv40 decoder, given frames as RealMedia's demuxer gives
 * them: the stream's 8 bytes of codec data, and each packet a slice count,
 * an 8-byte entry per slice with its offset, then the slices. It counts the
 * errors the decoder reports, by return value or in its log.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_RV40_RV40_DECODER_H
#define VANTROPEU_TESTS_PRODUCER_RV40_RV40_DECODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "rv40_encoder.h"

struct AVCodecContext;

namespace rv40_test {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> planes[3];  // tightly packed
    // The decoder's own flags for errors it found and concealed.
    int decode_error_flags = 0;
};

// The packet that RealMedia's demuxer assembles from a frame's slices.
std::vector<std::uint8_t> AssemblePacket(const rv40::EncodedFrame& frame);

class Rv40Decoder {
public:
    Rv40Decoder(int width, int height);
    ~Rv40Decoder();
    Rv40Decoder(const Rv40Decoder&) = delete;
    Rv40Decoder& operator=(const Rv40Decoder&) = delete;

    // Decodes one frame and drains the decoder (which holds a frame back);
    // false, with `error` saying why, when it gives no picture.
    bool DecodeOne(const rv40::EncodedFrame& frame, DecodedPicture* picture, std::string* error);

    // Decodes frames in order and drains the decoder; false, with `error`
    // saying why, when it fails or gives fewer pictures than frames.
    bool DecodeAll(const std::vector<rv40::EncodedFrame>& frames, std::vector<DecodedPicture>* pictures,
                   std::string* error);

    // Errors the decoder logged since it was opened.
    static int logged_errors();

private:
    bool Send(const rv40::EncodedFrame* frame, std::string* error);
    // Takes every picture the decoder has ready.
    bool Receive(std::vector<DecodedPicture>* pictures, std::string* error);

    AVCodecContext* context_ = nullptr;
};

}  // namespace rv40_test

#endif
