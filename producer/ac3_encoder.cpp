/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "ac3_encoder.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "realmedia_codecs.h"

namespace encsession {

namespace {

// Turns blocks of interleaved 16-bit PCM into timed AC-3 packets through libavcodec. Open builds
// the chain, and Encode then passes each block through the resampler, the gain limiter and a
// sample queue, from which whole encoder frames are cut. The resampler and limiter share one
// scratch buffer, which grows on demand and is overwritten by every conversion. Finish empties the
// stages in the same order as the data flows through them and ends the stream. Errors travel back
// as negative libav codes.
int Fail(int error, const std::string& what) { return FailWith(error, what); }

}  // namespace

// Picks the coded rate from the input's own family, so that the two stand in a simple ratio: 22050
// is doubled to 44100, 96000 halved to 48000. A rate outside the list gives 0.
int EncodedSampleRate(int input_rate) {
    switch (input_rate) {
        case 11025:
        case 22050:
        case 44100:
        case 88200:
            return 44100;
        case 8000:
        case 16000:
        case 32000:
            return 32000;
        case 12000:
        case 24000:
        case 48000:
        case 96000:
            return 48000;
        default:
            return 0;
    }
}

Ac3Encoder::~Ac3Encoder() {
    swr_free(&resampler_);
    if (audio_fifo_ != nullptr) {
        av_audio_fifo_free(audio_fifo_);
    }
    // One allocation holds the samples of all channels and starts at the first pointer, so it is
    // freed before the pointer array that leads to it.
    if (converted_ != nullptr) {
        av_freep(&converted_[0]);
        av_freep(&converted_);
    }
}

int Ac3Encoder::Open(const AudioSettings& audio, int index) {
    audio_settings_ = audio;
    audio_.index = index;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (codec == nullptr) {
        return Fail(AVERROR_ENCODER_NOT_FOUND, "no ac3 encoder");
    }
    audio_.codec = avcodec_alloc_context3(codec);
    audio_.frame = av_frame_alloc();
    audio_.packet = av_packet_alloc();
    if (audio_.codec == nullptr || audio_.frame == nullptr || audio_.packet == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate the audio stream");
    }
    AVCodecContext* c = audio_.codec;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = EncodedSampleRate(audio.sample_rate);
    av_channel_layout_default(&c->ch_layout, audio.channels);
    c->bit_rate = audio.bit_rate;
    // Timestamps count samples at the coded rate, which lets EncodeQueuedAudio advance them by the
    // frame size.
    c->time_base = AVRational{1, c->sample_rate};
    if (audio.mode == AudioMode::kVoice) {
        // Speech needs no more than this bandwidth; the bits go to it.
        c->cutoff = 7000;
    }
    int error = avcodec_open2(c, codec, nullptr);
    if (error < 0) {
        return Fail(error, "cannot open the ac3 encoder");
    }
    // The frame size is known only once the encoder is open, and av_frame_get_buffer needs format,
    // sample count and layout to size the planes.
    audio_.frame->format = c->sample_fmt;
    audio_.frame->nb_samples = c->frame_size;
    audio_.frame->sample_rate = c->sample_rate;
    error = av_channel_layout_copy(&audio_.frame->ch_layout, &c->ch_layout);
    if (error >= 0) {
        error = av_frame_get_buffer(audio_.frame, 0);
    }
    if (error < 0) {
        return Fail(error, "cannot allocate the audio frame");
    }

    AVChannelLayout input_layout;
    av_channel_layout_default(&input_layout, audio.channels);
    // Same channel layout on both sides: only the sample format (interleaved 16-bit to planar
    // float) and, where EncodedSampleRate chose another one, the rate change.
    error = swr_alloc_set_opts2(&resampler_, &c->ch_layout, c->sample_fmt, c->sample_rate, &input_layout,
                                AV_SAMPLE_FMT_S16, audio.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input_layout);
    if (error >= 0) {
        error = swr_init(resampler_);
    }
    if (error < 0) {
        return Fail(error, "cannot set up the PCM to float conversion");
    }
    // Four frames is just the starting size; av_audio_fifo_write enlarges the queue when a block
    // needs more.
    audio_fifo_ = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4);
    if (audio_fifo_ == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot allocate the audio queue");
    }
    limiter_.Open(c->ch_layout.nb_channels, c->sample_rate, audio.gain_db);
    return 0;
}

// Needs a successful Open. The values come from the encoder's context, so input at 22050 Hz is
// reported as 44100.
realmedia::StreamProperties Ac3Encoder::Properties() const {
    realmedia::StreamProperties properties;
    properties.codec = &realmedia::kAc3Codec;
    properties.coded_bit_rate = static_cast<int>(audio_.codec->bit_rate);
    properties.sample_rate = audio_.codec->sample_rate;
    properties.channels = audio_.codec->ch_layout.nb_channels;
    properties.frame_samples = audio_.codec->frame_size;
    return properties;
}

// Appends the packets that became ready, possibly none, since samples short of a full encoder
// frame stay queued. In stereo a sample frame is 4 bytes: a 10-byte block gives 2 frames and keeps
// 2 bytes; a following 6-byte block completes that frame with its first 2 bytes and brings 1 more.
int Ac3Encoder::Encode(const std::uint8_t* pcm, std::size_t bytes, std::vector<TimedPacket>& packets) {
    if (audio_.codec == nullptr) {
        return AVERROR(EINVAL);
    }
    // A block may end inside a sample frame: the part waits for the rest,
    // which begins the next block.
    const std::size_t frame_bytes = 2 * static_cast<std::size_t>(audio_settings_.channels);
    if (partial_bytes_ > 0) {
        const std::size_t taken = std::min(frame_bytes - partial_bytes_, bytes);
        std::memcpy(partial_frame_ + partial_bytes_, pcm, taken);
        partial_bytes_ += taken;
        pcm += taken;
        bytes -= taken;
        if (partial_bytes_ < frame_bytes) {
            return 0;
        }
        partial_bytes_ = 0;
        // The completed frame goes in ahead of the rest of the block, which keeps the samples in
        // order.
        const int error = ConvertAudio(partial_frame_, 1);
        if (error < 0) {
            return error;
        }
    }
    const std::size_t whole = bytes / frame_bytes;
    partial_bytes_ = bytes - whole * frame_bytes;
    std::memcpy(partial_frame_, pcm + whole * frame_bytes, partial_bytes_);
    const int error = ConvertAudio(pcm, static_cast<int>(whole));
    return error < 0 ? error : EncodeQueuedAudio(false, packets);
}

int Ac3Encoder::ReserveConverted(int samples) {
    if (samples <= converted_capacity_) {
        return 0;
    }
    if (converted_ != nullptr) {
        av_freep(&converted_[0]);
        av_freep(&converted_);
    }
    // Zeroed before allocating, so that after a failure the next call allocates again instead of
    // trusting a buffer that is gone.
    converted_capacity_ = 0;
    const int error = av_samples_alloc_array_and_samples(&converted_, nullptr, audio_.codec->ch_layout.nb_channels,
                                                         samples, audio_.codec->sample_fmt, 0);
    if (error < 0) {
        return Fail(error, "cannot allocate the audio conversion buffer");
    }
    converted_capacity_ = samples;
    return 0;
}

int Ac3Encoder::QueueAudio(int samples) {
    // A short count and a negative error code both end up here.
    if (av_audio_fifo_write(audio_fifo_, reinterpret_cast<void**>(converted_), samples) < samples) {
        return Fail(AVERROR(ENOMEM), "cannot queue audio");
    }
    return 0;
}

int Ac3Encoder::ConvertAudio(const std::uint8_t* pcm, int samples) {
    if (samples == 0) {
        return 0;
    }
    // Room for the limiter's delay is included because DrainAudioInput later hands this same
    // buffer to Flush without enlarging it.
    int error = ReserveConverted(std::max(swr_get_out_samples(resampler_, samples), limiter_.delay()));
    if (error < 0) {
        return error;
    }
    const std::uint8_t* inputs[1] = {pcm};
    const int converted = swr_convert(resampler_, converted_, converted_capacity_, inputs, samples);
    if (converted < 0) {
        return Fail(converted, "cannot convert audio");
    }
    // The gain and its limiter work on the encoder's own samples.
    return QueueAudio(limiter_.Process(reinterpret_cast<float* const*>(converted_), converted));
}

int Ac3Encoder::DrainAudioInput() {
    // Without a conversion buffer no sample was ever converted, so there is nothing to drain.
    if (resampler_ == nullptr || converted_ == nullptr) {
        return 0;
    }
    // What the resampler and the limiter still hold; a partial sample frame
    // left over is no sound.
    const int converted = swr_convert(resampler_, converted_, converted_capacity_, nullptr, 0);
    if (converted > 0) {
        const int error = QueueAudio(limiter_.Process(reinterpret_cast<float* const*>(converted_), converted));
        if (error < 0) {
            return error;
        }
    }
    return QueueAudio(limiter_.Flush(reinterpret_cast<float* const*>(converted_)));
}

// Encodes while a full frame is queued; with pad_last also the remainder, filled up with silence.
// With frames of 1536 samples and 2000 queued, one frame is encoded and 464 samples stay, or with
// pad_last go out followed by 1072 silent ones.
int Ac3Encoder::EncodeQueuedAudio(bool pad_last, std::vector<TimedPacket>& packets) {
    const int frame_size = audio_.codec->frame_size;
    while (av_audio_fifo_size(audio_fifo_) >= frame_size || (pad_last && av_audio_fifo_size(audio_fifo_) > 0)) {
        // The encoder may still hold a reference to the previous frame's buffer; writing into it
        // directly could alter audio not yet encoded.
        int error = av_frame_make_writable(audio_.frame);
        if (error < 0) {
            return Fail(error, "cannot write into the audio frame");
        }
        const int read = av_audio_fifo_read(audio_fifo_, reinterpret_cast<void**>(audio_.frame->data), frame_size);
        if (read < frame_size) {
            av_samples_set_silence(audio_.frame->data, read, frame_size - read, audio_.codec->ch_layout.nb_channels,
                                   audio_.codec->sample_fmt);
        }
        audio_.frame->pts = audio_.next_pts;
        audio_.next_pts += frame_size;
        error = EncodeFrame(audio_.frame, packets);
        if (error < 0) {
            return error;
        }
    }
    return 0;
}

int Ac3Encoder::Finish(std::vector<TimedPacket>& packets) {
    if (audio_.codec == nullptr || finished_) {
        return 0;
    }
    // Set before the work, so a second call does nothing even if this one fails.
    finished_ = true;
    int error = DrainAudioInput();
    if (error >= 0) {
        error = EncodeQueuedAudio(true, packets);
    }
    if (error >= 0) {
        // The null frame tells the encoder that the input has ended and releases its delayed
        // packets. It takes no more frames afterwards, so this comes last and no Encode may
        // follow.
        error = EncodeFrame(nullptr, packets);
    }
    return error;
}

int Ac3Encoder::EncodeFrame(AVFrame* frame, std::vector<TimedPacket>& packets) {
    int error = avcodec_send_frame(audio_.codec, frame);
    if (error < 0) {
        return Fail(error, "cannot encode a frame");
    }
    for (;;) {
        error = avcodec_receive_packet(audio_.codec, audio_.packet);
        // EAGAIN means the encoder wants another frame, EOF that it is fully drained; both are the
        // normal end. Reading until then leaves it ready to accept the next frame.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
            return 0;
        }
        if (error < 0) {
            return Fail(error, "cannot encode a frame");
        }
        // A packet lasts one encoder frame unless the encoder says otherwise.
        packets.push_back(Timed(audio_, audio_.codec->frame_size));
        av_packet_unref(audio_.packet);
    }
}

}  // namespace encsession
