/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "rv40_decoder.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace rv40_test {

namespace {

// libavutil keeps one log callback for the whole process, so the count is shared by every
// Rv40Decoder and nothing here sets it back to zero. It is atomic because the callback may run on
// any thread that logs.
std::atomic<int> g_logged_errors{0};

// FFmpeg's levels fall as severity rises, so the comparison takes in fatal and panic messages
// along with errors. Each message still goes on to the default callback and is printed as usual.
void CountErrors(void* object, int level, const char* format, va_list arguments) {
    if (level <= AV_LOG_ERROR) ++g_logged_errors;
    av_log_default_callback(object, level, format, arguments);
}

void PutLittleEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The count byte holds one less than the number of slices, so a frame needs between 1 and 256 of
// them. Slices at 0 and 300 give 1, then the entries 1, 0 and 1, 300 as 32-bit little-endian words
// (300 is 2C 01 00 00): 17 bytes ahead of the slices.
std::vector<std::uint8_t> AssemblePacket(const rv40::EncodedFrame& frame) {
    std::vector<std::uint8_t> packet;
    packet.push_back(static_cast<std::uint8_t>(frame.slice_offsets.size() - 1));
    for (std::uint32_t offset : frame.slice_offsets) {
        PutLittleEndian32(packet, 1);
        PutLittleEndian32(packet, offset);
    }
    packet.insert(packet.end(), frame.bytes.begin(), frame.bytes.end());
    return packet;
}

// A constructor has no way to return an error, so a missing codec or a failed open leaves context_
// null, which DecodeAll checks before it sends anything.
Rv40Decoder::Rv40Decoder(int width, int height) {
    av_log_set_callback(CountErrors);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_RV40);
    if (codec == nullptr) return;
    context_ = avcodec_alloc_context3(codec);
    context_->width = width;
    context_->height = height;
    context_->thread_count = 1;
    // The codec data of a RealVideo 4 stream: flags, then the version (4.0).
    static const std::uint8_t kCodecData[8] = {0x01, 0x08, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00};
    // libavcodec frees extradata along with the context, so it must come from av_malloc's family,
    // with zeroed padding after the data for readers that run past the end.
    context_->extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof kCodecData + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context_->extradata, kCodecData, sizeof kCodecData);
    context_->extradata_size = sizeof kCodecData;
    // This also sets context_ back to null, the state DecodeAll reports as having no decoder.
    if (avcodec_open2(context_, codec, nullptr) < 0) avcodec_free_context(&context_);
}

Rv40Decoder::~Rv40Decoder() { avcodec_free_context(&context_); }

int Rv40Decoder::logged_errors() { return g_logged_errors.load(); }

// A null frame sends the null packet that starts draining. EAGAIN counts as a failure here, so
// pictures that are ready must be taken with Receive before the next Send.
bool Rv40Decoder::Send(const rv40::EncodedFrame* frame, std::string* error) {
    int result;
    if (frame == nullptr) {
        result = avcodec_send_packet(context_, nullptr);
    } else {
        const std::vector<std::uint8_t> bytes = AssemblePacket(*frame);
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, static_cast<int>(bytes.size()));
        std::memcpy(packet->data, bytes.data(), bytes.size());
        result = avcodec_send_packet(context_, packet);
        av_packet_free(&packet);
    }
    if (result < 0) *error = "sending a packet failed: " + ErrorText(result);
    return result >= 0;
}

// Appends pictures until the decoder wants more input (EAGAIN) or is drained (EOF); both are the
// normal end of the loop, and any other code is an error.
bool Rv40Decoder::Receive(std::vector<DecodedPicture>* pictures, std::string* error) {
    AVFrame* decoded = av_frame_alloc();
    int result;
    while ((result = avcodec_receive_frame(context_, decoded)) >= 0) {
        DecodedPicture picture;
        picture.width = decoded->width;
        picture.height = decoded->height;
        picture.decode_error_flags = decoded->decode_error_flags;
        for (int p = 0; p < 3; ++p) {
            // Chroma sizes round up, so a width of 33 gives 17 samples.
            const int w = p == 0 ? decoded->width : (decoded->width + 1) / 2;
            const int h = p == 0 ? decoded->height : (decoded->height + 1) / 2;
            picture.planes[p].resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                // linesize may exceed the width, so rows are copied one at a time to leave the
                // planes packed.
                std::memcpy(&picture.planes[p][static_cast<std::size_t>(y) * w],
                            decoded->data[p] + static_cast<std::ptrdiff_t>(y) * decoded->linesize[p],
                            static_cast<std::size_t>(w));
            }
        }
        pictures->push_back(std::move(picture));
        av_frame_unref(decoded);
    }
    av_frame_free(&decoded);
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        *error = "decoding failed: " + ErrorText(result);
        return false;
    }
    return true;
}

// Pictures are appended to the caller's vector and its whole size is checked at the end, so it
// must be empty on entry.
bool Rv40Decoder::DecodeAll(const std::vector<rv40::EncodedFrame>& frames, std::vector<DecodedPicture>* pictures,
                            std::string* error) {
    if (context_ == nullptr) {
        *error = "no rv40 decoder";
        return false;
    }
    for (const rv40::EncodedFrame& frame : frames) {
        if (!Send(&frame, error) || !Receive(pictures, error)) return false;
    }
    if (!Send(nullptr, error) || !Receive(pictures, error)) return false;
    // A drained decoder refuses further packets until it is flushed; this lets the same object
    // decode again.
    avcodec_flush_buffers(context_);
    if (pictures->size() != frames.size()) {
        *error = "the decoder gave " + std::to_string(pictures->size()) + " pictures of " +
                 std::to_string(frames.size()) + " frames";
        return false;
    }
    return true;
}

// DecodeAll succeeds only with as many pictures as frames, so front() exists. On failure the
// caller's picture is left untouched.
bool Rv40Decoder::DecodeOne(const rv40::EncodedFrame& frame, DecodedPicture* picture, std::string* error) {
    std::vector<DecodedPicture> pictures;
    if (!DecodeAll({frame}, &pictures, error)) return false;
    *picture = std::move(pictures.front());
    return true;
}

}  // namespace rv40_test
