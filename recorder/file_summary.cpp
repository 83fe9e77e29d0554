/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The packets are read but not decoded: lengths come from their time
 * stamps and durations, so a file whose header states a wrong length is
 * still described as it is.
 */
#include "file_summary.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "input_reader.h"

extern "C" {
#include <libavformat/avformat.h>
}

// Divides the size on disk, container overhead included, by the longer stream's length: 1,000,000
// bytes over 8 seconds give 1,000,000 bits per second. The zero check covers a file with no
// stamped packets.
double FileSummary::BitRate() const {
    const double seconds = Seconds();
    return seconds > 0 ? static_cast<double>(size_bytes) * 8 / seconds : 0;
}

// On failure, read stays false and error holds FFmpeg's text, though size_bytes may already be
// set.
FileSummary ReadFileSummary(const std::string& path) {
    FileSummary summary;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) summary.size_bytes = static_cast<long long>(status.st_size);
    AVFormatContext* format = nullptr;
    int result = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        summary.error = FfmpegErrorText(result);
        return summary;
    }
    // Holds the address of format, so every return from here on closes the input. A failed
    // avformat_open_input has already freed the context itself.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&format, avformat_close_input);
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
        summary.error = FfmpegErrorText(result);
        return summary;
    }
    // Maps a packet's stream index to its totals; null marks a stream that is not counted, such as
    // subtitles or a second audio track.
    std::vector<FileStream*> streams(format->nb_streams, nullptr);
    for (unsigned int i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        FileStream* own = nullptr;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !summary.video.present) {
            own = &summary.video;
            summary.width = parameters->width;
            summary.height = parameters->height;
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) summary.fps = av_q2d(rate);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && !summary.audio.present) {
            own = &summary.audio;
            summary.sample_rate = parameters->sample_rate;
            summary.channels = parameters->ch_layout.nb_channels;
        }
        if (own == nullptr) continue;
        own->present = true;
        own->codec = avcodec_get_name(parameters->codec_id);
        streams[i] = own;
    }
    AVPacket* packet = av_packet_alloc();
    while (packet != nullptr && av_read_frame(format, packet) >= 0) {
        FileStream* own = streams[static_cast<size_t>(packet->stream_index)];
        if (own != nullptr) {
            ++own->packets;
            own->bytes += packet->size;
            // A packet without a time stamp still counts towards packets and bytes, but not the
            // length.
            if (packet->pts != AV_NOPTS_VALUE) {
                const AVStream* stream = format->streams[packet->stream_index];
                // With a time base of 1/1000, a pts of 9960 and a duration of 40 end at 10.0
                // seconds.
                const double end = static_cast<double>(packet->pts + std::max<int64_t>(packet->duration, 0)) *
                                   av_q2d(stream->time_base);
                // Packets come in decoding order, so with B-frames the last one read need not end
                // last; hence the maximum.
                own->seconds = std::max(own->seconds, end);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    summary.read = true;
    return summary;
}
