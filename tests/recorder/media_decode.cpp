/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "media_decode.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// The pixels are packed three bytes each without row padding, so pixel (x, y) starts at (y * width
// + x) * 3: with width 4, pixel (1, 2) starts at byte 27. Nothing is range-checked here, so x must
// be in 0 to width - 1, y in 0 to height - 1, and the picture must not be empty.
Picture::Rgb Picture::At(int x, int y) const {
    const unsigned char* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

namespace {

struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};

// Opens path and the decoder of its first stream of type; calls take(frame)
// for each decoded frame until it returns false.
template <typename Take>
bool DecodeStream(const std::string& path, AVMediaType type, Take take) {
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees what it allocated and leaves format null, so the closer
    // is only set up after this line.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    // Closes the file on each return below. It is declared before the decoder, which is therefore
    // destroyed first.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    // Also picks the decoder; a negative index covers both a missing stream of this type and one
    // without a decoder.
    const int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (index < 0) return false;
    Decoder decoder;
    decoder.context = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(decoder.context, format->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder.context, codec, nullptr) < 0) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool more = true;
    // Takes frames until the decoder wants another packet, has ended or fails, or until take has
    // had enough; the last case clears more and so ends the reading loop too.
    auto receive = [&] {
        while (more && avcodec_receive_frame(decoder.context, frame) == 0) more = take(frame);
    };
    while (more && av_read_frame(format, packet) >= 0) {
        // A packet the decoder refuses is skipped and reading goes on, so a damaged packet does
        // not end the decoding.
        if (packet->stream_index == index && avcodec_send_packet(decoder.context, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // A null packet starts draining: the decoder hands out the frames it still holds back, without
    // which the last frames of a file would be missed.
    if (more && avcodec_send_packet(decoder.context, nullptr) >= 0) receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    // True means that the stream could be opened, even if no frame reached take.
    return true;
}

}  // namespace

Picture ProbePicture(const std::string& path, long long index) {
    Picture picture;
    long long seen = 0;
    DecodeStream(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame) {
        // Counts before comparing: with index 2, the frames seen as 0 and 1 pass by and the third
        // one is converted.
        if (seen++ < index) return true;
        // Source and target have the same size, so only the pixel format changes.
        SwsContext* scaler =
            sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                           frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return false;
        picture.width = frame->width;
        picture.height = frame->height;
        picture.rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
        uint8_t* rows[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
        // Rows follow each other without padding, as Picture::At expects.
        int strides[4] = {frame->width * 3, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
        sws_freeContext(scaler);
        // One picture is enough; false stops the decoding.
        return false;
    });
    return picture;
}

// The frequency is the median period between upward crossings, counted
// with hysteresis (a quarter of the peak), so that neither the coding noise
// around zero nor a gap in the sound counts.
SoundFacts ProbeSound(const std::string& path, double skip_seconds) {
    SoundFacts facts;
    std::vector<float> first_channel;
    int rate = 0;
    long long samples = 0;
    DecodeStream(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* frame) {
        rate = frame->sample_rate;
        // Our files' sound decodes to planar floats (AC-3).
        if (frame->format != AV_SAMPLE_FMT_FLTP) return false;
        const float* first = reinterpret_cast<const float*>(frame->extended_data[0]);
        for (int i = 0; i < frame->nb_samples; ++i, ++samples) {
            // samples counts over all frames, not within one: skipping 0.5 s at 48000 Hz keeps
            // samples from number 24000 on.
            if (samples >= skip_seconds * rate) first_channel.push_back(first[i]);
        }
        return true;
    });
    for (float sample : first_channel) facts.peak = std::max(facts.peak, static_cast<double>(std::fabs(sample)));
    // Leaves early for silence too: with a peak of 0 there is no threshold to cross.
    if (rate == 0 || first_channel.empty() || facts.peak == 0) return facts;
    const double threshold = facts.peak / 4;
    std::vector<long long> periods;
    long long last_rise = -1;
    int side = 0;
    for (size_t i = 0; i < first_channel.size(); ++i) {
        const float sample = first_channel[i];
        // With a peak of 0.8 the threshold is 0.2: samples from -0.2 to 0.2 belong to neither side
        // and leave side as it was.
        const int now = sample > threshold ? 1 : sample < -threshold ? -1 : 0;
        if (now == 0 || now == side) continue;
        // A rise needs an earlier negative side, so a sound that starts in the middle of a
        // positive half-wave does not count its start as a crossing.
        if (now == 1 && side == -1) {
            if (last_rise >= 0) periods.push_back(static_cast<long long>(i) - last_rise);
            last_rise = static_cast<long long>(i);
        }
        side = now;
    }
    // A period needs two rises; with fewer the peak is reported and the frequency stays 0.
    if (periods.empty()) return facts;
    // Only the middle element has to be in its sorted place. Periods of 48, 500 and 48 samples
    // give 48, which at 48000 Hz is 1000 Hz; the mean would be pulled off by the long one.
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    facts.frequency = static_cast<double>(rate) / static_cast<double>(periods[periods.size() / 2]);
    return facts;
}
