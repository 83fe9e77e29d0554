/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The AC-3 audio encoder: libavcodec's "ac3".
 *
 * 16-bit signed interleaved PCM in blocks of any length, converted
 * to planar float at a rate the AC-3 encoder offers, amplified by the audio
 * gain (decibels) through a limiter that keeps peaks below full scale
 * (audio_limiter.h), and cut into the encoder's frames; the last frame is
 * padded with silence. Audio mode "voice" limits the coded bandwidth to
 * 7 kHz, the speech band, so that the bits go to it; "music" codes the
 * full bandwidth.
 *
 * One thread at a time drives it; it may be another than the one that
 * drives the video, so that audio is encoded beside the video.
 * Every operation returns 0 or a negative FFmpeg error, logged with its
 * text.
 */
#ifndef VANTROPEU_PRODUCER_AC3_ENCODER_H
#define VANTROPEU_PRODUCER_AC3_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_limiter.h"
#include "encoded_stream.h"
#include "realmedia_chunks.h"
#include "session_settings.h"

struct SwrContext;
struct AVAudioFifo;

namespace encsession {

// The AC-3 rate an input rate is encoded at, or 0 when unsupported.
int EncodedSampleRate(int input_rate);

class Ac3Encoder {
public:
    Ac3Encoder() = default;
    Ac3Encoder(const Ac3Encoder&) = delete;
    Ac3Encoder& operator=(const Ac3Encoder&) = delete;
    ~Ac3Encoder();

    // Opens the encoder for the stream numbered `index` in the file.
    int Open(const AudioSettings& audio, int index);
    // Interleaved 16-bit samples, any number of bytes: a sample frame cut
    // by the end of a block is completed by the next one. The packets done
    // are added to packets.
    int Encode(const std::uint8_t* pcm, std::size_t bytes, std::vector<TimedPacket>& packets);
    // Drains the encoder into packets (once), the last frame padded with
    // silence.
    int Finish(std::vector<TimedPacket>& packets);
    // What the file's header states of the stream.
    realmedia::StreamProperties Properties() const;

private:
    // Sends a frame (null: drains) and adds the packets that come out.
    int EncodeFrame(AVFrame* frame, std::vector<TimedPacket>& packets);
    int EncodeQueuedAudio(bool pad_last, std::vector<TimedPacket>& packets);
    // Whole 16-bit sample frames through the resampler and the limiter
    // into the encoder's queue.
    int ConvertAudio(const std::uint8_t* pcm, int samples);
    int ReserveConverted(int samples);
    int QueueAudio(int samples);
    // Queues what the resampler and the limiter still hold.
    int DrainAudioInput();

    EncodedStream audio_;
    AudioSettings audio_settings_;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* audio_fifo_ = nullptr;
    std::uint8_t** converted_ = nullptr;
    int converted_capacity_ = 0;
    AudioLimiter limiter_;
    std::uint8_t partial_frame_[4] = {};  // the start of a sample frame that a block cut
    std::size_t partial_bytes_ = 0;
    bool finished_ = false;
};

}  // namespace encsession

#endif
