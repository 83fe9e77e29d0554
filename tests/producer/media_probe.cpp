/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "media_probe.h"

#include <atomic>
#include <cstdarg>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace media_probe {

namespace {

// Turns a media file into plain values and vectors that a test can compare. Probe and VideoFrames
// stop at the demuxer and report packets, while the Decode functions run DecodeStream, which opens
// the file, picks one stream and lends each decoded frame to a lambda that copies out what it
// needs. Each of these calls opens the path afresh, and Input's destructor closes it on early
// returns too. An unreadable file gives an empty result, and only Probe says why. The error
// counter and FFmpeg's log callback are process-wide state.
struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
};

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(error, text, sizeof text);
    return text;
}

// Opens a decoder for the first stream of a type; null when none.
AVCodecContext* OpenDecoder(AVFormatContext* format, AVMediaType type, int* index) {
    *index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (*index < 0) {
        return nullptr;
    }
    const AVCodecParameters* parameters = format->streams[*index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, parameters);
    // A codec without a decoder ends here too, because avcodec_open2 refuses a null codec. Freeing
    // also nulls the pointer, so the caller sees null for every failure.
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
    }
    return context;
}

// Sends every packet of one stream through the decoder, calling take for
// each decoded frame.
template <typename Take>
void DecodeStream(const std::string& path, AVMediaType type, Take take) {
    Input input;
    if (avformat_open_input(&input.format, path.c_str(), nullptr, nullptr) < 0) {
        return;
    }
    avformat_find_stream_info(input.format, nullptr);
    int index = -1;
    AVCodecContext* decoder = OpenDecoder(input.format, type, &index);
    if (decoder == nullptr) {
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, so this loops until the decoder wants more input
    // or reports its end; both are negative codes. The frame is unreferenced after each call, so
    // take must copy what it keeps.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            take(decoder, frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input.format, packet) >= 0) {
        // A packet the decoder refuses is skipped and decoding goes on with the next one.
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) {
            drain();
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, which releases the frames it still
    // holds back. Without it the last pictures or samples could be missing.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
}

}  // namespace

FileFacts Probe(const std::string& path) {
    FileFacts facts;
    Input input;
    int error = avformat_open_input(&input.format, path.c_str(), nullptr, nullptr);
    if (error < 0) {
        facts.error = ErrorText(error);
        return facts;
    }
    // This may read ahead to fill in parameters, but libavformat buffers those packets, so the
    // loop below still gets them.
    error = avformat_find_stream_info(input.format, nullptr);
    if (error < 0) {
        facts.error = ErrorText(error);
        return facts;
    }
    facts.opened = true;
    for (unsigned i = 0; i < input.format->nb_streams; ++i) {
        const AVCodecParameters* parameters = input.format->streams[i]->codecpar;
        StreamFacts* stream = parameters->codec_type == AVMEDIA_TYPE_VIDEO   ? &facts.video
                              : parameters->codec_type == AVMEDIA_TYPE_AUDIO ? &facts.audio
                                                                             : nullptr;
        if (stream == nullptr) {
            continue;
        }
        stream->present = true;
        stream->codec = avcodec_get_name(parameters->codec_id);
        stream->width = parameters->width;
        stream->height = parameters->height;
        stream->sample_rate = parameters->sample_rate;
        stream->channels = parameters->ch_layout.nb_channels;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.format, packet) >= 0) {
        const AVStream* st = input.format->streams[packet->stream_index];
        StreamFacts* stream = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? &facts.video : &facts.audio;
        const AVRational ms = {1, 1000};
        const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // With a time base of 1/90000, a time of 3600 becomes 40 ms.
        const std::int64_t at_ms = av_rescale_q(time, st->time_base, ms);
        std::int64_t duration_ms = av_rescale_q(packet->duration, st->time_base, ms);
        // Without a stored duration, a video packet counts as one frame at the average rate: 25/1
        // inverts to 1/25 s, or 40 ms. The check on num keeps a zero out of the inverted
        // denominator.
        if (duration_ms <= 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->avg_frame_rate.num > 0) {
            duration_ms = av_rescale_q(1, av_inv_q(st->avg_frame_rate), ms);
        }
        // Audio falls back on the samples per frame: 1536 at 48000 Hz give 32 ms. The division
        // drops fractions, so 1536 at 44100 Hz give 34.
        if (duration_ms <= 0 && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate > 0 &&
            st->codecpar->frame_size > 0) {
            duration_ms = st->codecpar->frame_size * 1000LL / st->codecpar->sample_rate;
        }
        // The size before the push is the index this packet is about to get, so this must come
        // before packet_ms grows.
        if (packet->flags & AV_PKT_FLAG_KEY) {
            stream->key_frames.push_back(static_cast<int>(stream->packet_ms.size()));
        }
        stream->packet_ms.push_back(at_ms);
        stream->packet_bytes.push_back(packet->size);
        // Times need not rise from packet to packet. With 40 ms packets at 0, 80 and 40, the end
        // stays at 120.
        stream->end_ms = std::max(stream->end_ms, at_ms + duration_ms);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return facts;
}

std::vector<VideoFrame> VideoFrames(const std::string& path) {
    std::vector<VideoFrame> frames;
    Input input;
    if (avformat_open_input(&input.format, path.c_str(), nullptr, nullptr) < 0) {
        return frames;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.format, packet) >= 0) {
        const AVStream* st = input.format->streams[packet->stream_index];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // The bytes are copied because the packet is unreferenced right after.
            frames.push_back({av_rescale_q(time, st->time_base, AVRational{1, 1000}),
                              (packet->flags & AV_PKT_FLAG_KEY) != 0,
                              std::vector<std::uint8_t>(packet->data, packet->data + packet->size)});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return frames;
}

FrameParts SplitParts(const std::vector<std::uint8_t>& bytes) {
    FrameParts parts;
    if (bytes.empty()) {
        return parts;
    }
    // The byte holds the count less one, so 0 means one part and 255 means 256.
    const std::size_t count = bytes[0] + 1u;
    // One count byte and eight bytes per part: with two parts the frame starts at byte 17.
    const std::size_t table_end = 1 + 8 * count;
    // A table cut short leaves valid false and both vectors empty.
    if (bytes.size() < table_end) {
        return parts;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes.data() + 1 + 8 * i;
        // The offset is the entry's second half; its first four bytes are not checked. Bytes 44,
        // 1, 0, 0 give 300. The top byte is widened before its shift, since from 128 up it would
        // not fit a signed int.
        parts.offsets.push_back(static_cast<std::uint32_t>(entry[4] | entry[5] << 8 | entry[6] << 16) |
                                static_cast<std::uint32_t>(entry[7]) << 24);
    }
    parts.frame.assign(bytes.begin() + static_cast<std::ptrdiff_t>(table_end), bytes.end());
    parts.valid = true;
    return parts;
}

std::vector<std::vector<std::uint8_t>> DecodePictures(const std::string& path, int* width, int* height) {
    std::vector<std::vector<std::uint8_t>> pictures;
    SwsContext* converter = nullptr;
    DecodeStream(path, AVMEDIA_TYPE_VIDEO, [&](AVCodecContext*, AVFrame* frame) {
        *width = frame->width;
        *height = frame->height;
        // The context is reused while size and format stay the same and replaced when they change,
        // so the returned pointer must be kept. Source and target sizes are equal, so only the
        // pixel format changes.
        converter =
            sws_getCachedContext(converter, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // The converter may write a little beyond the last pixel.
        constexpr std::size_t kPadding = 64;
        const std::size_t bytes = static_cast<std::size_t>(frame->width) * frame->height * 4;
        std::vector<std::uint8_t> picture(bytes + kPadding);
        std::uint8_t* planes[1] = {picture.data()};
        const int strides[1] = {frame->width * 4};
        sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
        // Drops the padding, leaving exactly width * height * 4 bytes.
        picture.resize(bytes);
        pictures.push_back(std::move(picture));
    });
    sws_freeContext(converter);
    return pictures;
}

std::vector<std::vector<std::uint8_t>> DecodeYuvPictures(const std::string& path, int* width, int* height) {
    std::vector<std::vector<std::uint8_t>> pictures;
    DecodeStream(path, AVMEDIA_TYPE_VIDEO, [&](AVCodecContext*, AVFrame* frame) {
        // Frames in another pixel format are left out, and width and height then stay as they
        // were.
        if (frame->format != AV_PIX_FMT_YUV420P) {
            return;
        }
        *width = frame->width;
        *height = frame->height;
        std::vector<std::uint8_t> picture;
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma sizes round up, so a width of 331 has 166 chroma columns.
            const int columns = plane == 0 ? frame->width : (frame->width + 1) / 2;
            const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
            for (int y = 0; y < rows; ++y) {
                // linesize can exceed the visible width, so rows are copied one by one to leave
                // the padding behind.
                const std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
                picture.insert(picture.end(), row, row + columns);
            }
        }
        pictures.push_back(std::move(picture));
    });
    return pictures;
}

namespace {

// Atomic because FFmpeg may log from decoder threads.
std::atomic<int> error_messages{0};

void CountErrors(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg's levels fall as severity rises, so fatal and panic messages count too. Every message
    // is still passed on to the default callback.
    if (level <= AV_LOG_ERROR) {
        ++error_messages;
    }
    av_log_default_callback(context, level, format, arguments);
}

}  // namespace

CountedPictures DecodePicturesCountingErrors(const std::string& path) {
    CountedPictures counted;
    error_messages = 0;
    av_log_set_callback(CountErrors);
    counted.pictures = DecodePictures(path, &counted.width, &counted.height);
    // Puts back FFmpeg's default callback, not one the caller may have set before.
    av_log_set_callback(av_log_default_callback);
    counted.error_messages = error_messages;
    return counted;
}

std::vector<float> DecodeAudio(const std::string& path, int* sample_rate) {
    std::vector<float> samples;
    DecodeStream(path, AVMEDIA_TYPE_AUDIO, [&](AVCodecContext* decoder, AVFrame* frame) {
        *sample_rate = frame->sample_rate;
        // Other sample formats add no samples, though the sample rate is still set.
        if (decoder->sample_fmt == AV_SAMPLE_FMT_FLTP || decoder->sample_fmt == AV_SAMPLE_FMT_FLT) {
            const float* first = reinterpret_cast<const float*>(frame->extended_data[0]);
            // Interleaved stereo keeps the first channel at 0, 2, 4, so the step is the channel
            // count; planar audio has that channel alone in the first plane.
            const int step = decoder->sample_fmt == AV_SAMPLE_FMT_FLT ? frame->ch_layout.nb_channels : 1;
            for (int i = 0; i < frame->nb_samples; ++i) {
                samples.push_back(first[i * step]);
            }
        }
    });
    return samples;
}

}  // namespace media_probe
