/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "media_probe.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// av_strerror writes a generic text for a code it does not know, so the result is usable in a
// message either way.
std::string ErrorText(int error_number) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error_number, text, sizeof text);
    return text;
}

// Owns one codec context. A null context is fine to free, which lets ProbeMedia keep an empty
// Decoder for each stream it does not decode.
struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};

// Empties the decoder after each packet sent, and once more after the final null packet. It stops
// at the first result that is not a picture, be it a need for more input, the end or an error.
void CountPictures(AVCodecContext* context, AVFrame* frame, StreamFacts& facts) {
    while (avcodec_receive_frame(context, frame) == 0) ++facts.decoded_frames;
}

}  // namespace

// Returns the first stream of that type, or null if there is none. The pointer goes into streams,
// so it holds only while this MediaFacts lives and its vector is not changed.
const StreamFacts* MediaFacts::Stream(const std::string& type) const {
    for (const StreamFacts& stream : streams) {
        if (stream.type == type) return &stream;
    }
    return nullptr;
}

MediaFacts ProbeMedia(const std::string& path) {
    MediaFacts facts;
    AVFormatContext* format = nullptr;
    int result = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        facts.error = "open: " + ErrorText(result);
        return facts;
    }
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&format, avformat_close_input);
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
        facts.error = "stream info: " + ErrorText(result);
        return facts;
    }
    facts.opened = true;
    facts.format = format->iformat->name;
    // The duration is in units of AV_TIME_BASE, a millionth of a second: 2500000 becomes 2.5. An
    // unknown duration is negative and leaves 0.
    if (format->duration > 0) facts.duration_seconds = static_cast<double>(format->duration) / AV_TIME_BASE;

    // Runs parallel to facts.streams and to the file's own stream numbers. It gets its full size
    // at once because a Decoder must not be copied: two copies would free the same context.
    std::vector<Decoder> decoders(format->nb_streams);
    for (unsigned int i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        StreamFacts stream;
        // The function returns null for an unknown type, from which a std::string must not be
        // built.
        stream.type =
            av_get_media_type_string(parameters->codec_type) ? av_get_media_type_string(parameters->codec_type) : "";
        stream.codec = avcodec_get_name(parameters->codec_id);
        stream.width = parameters->width;
        stream.height = parameters->height;
        stream.sample_rate = parameters->sample_rate;
        stream.channels = parameters->ch_layout.nb_channels;
        // Added before the decoder is looked for, so that a stream without one still has its entry
        // and the indices stay in step.
        facts.streams.push_back(stream);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
            if (codec == nullptr) continue;
            decoders[i].context = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoders[i].context, parameters);
            // Freeing also sets the pointer to null, so a stream whose decoder does not open is
            // treated below like one without a decoder: its packets count, its pictures do not.
            if (avcodec_open2(decoders[i].context, codec, nullptr) < 0) avcodec_free_context(&decoders[i].context);
        }
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while ((result = av_read_frame(format, packet)) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        // The reference stays valid because no stream is added to the vector from here on.
        StreamFacts& stream_facts = facts.streams[static_cast<size_t>(packet->stream_index)];
        ++stream_facts.packets;
        if (packet->pts != AV_NOPTS_VALUE) {
            // In the stream's time base: a packet at 90000 lasting 3000 with a base of 1/90000
            // ends at about 1.033 s.
            const double end =
                static_cast<double>(packet->pts + std::max<int64_t>(packet->duration, 0)) * av_q2d(stream->time_base);
            // Packets come in decoding order, which can differ from the order of their times, so
            // the last packet read need not end last.
            stream_facts.end_seconds = std::max(stream_facts.end_seconds, end);
        }
        AVCodecContext* context = decoders[static_cast<size_t>(packet->stream_index)].context;
        if (context != nullptr && avcodec_send_packet(context, packet) >= 0)
            CountPictures(context, frame, stream_facts);
        av_packet_unref(packet);
    }
    // result is still that of the read that ended the loop. A failed read leaves opened true and
    // keeps the counts made so far, so a caller has to look at error as well.
    if (result != AVERROR_EOF) facts.error = "read: " + ErrorText(result);
    for (size_t i = 0; i < decoders.size(); ++i) {
        if (decoders[i].context == nullptr) continue;
        // The null packet makes the decoder give up the pictures it held back for reordering; they
        // would be missing from decoded_frames otherwise.
        avcodec_send_packet(decoders[i].context, nullptr);
        CountPictures(decoders[i].context, frame, facts.streams[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return facts;
}
