/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Writes one RealMedia file, in parts as FFmpeg's muxing example has them:
 * a video encoder for the video codec's row (video_encoder.h: rv20,
 * rv20_encoder.h, or rv40, rv40_video_encoder.h), the AC-3 audio encoder (ac3_encoder.h), the interleaver
 * that puts their packets in media-time order (packet_interleaver.h), and
 * the RealMedia muxer (realmedia_muxer.h) writing through the locked output
 * file (output_file.h). The writer only joins them: it numbers the streams
 * (video first), opens the file, hands each stream's description to the
 * muxer and the packets of both encoders through the interleaver to it.
 *
 * Not thread-safe: one thread (the session's worker) drives a writer;
 * only the audio encoding (EncodeAudio, FinishAudio) may run on another
 * thread, so that audio is encoded beside the video.
 * Every operation returns 0 or a negative FFmpeg error, logged with its text.
 */
#ifndef VANTROPEU_PRODUCER_REALMEDIA_WRITER_H
#define VANTROPEU_PRODUCER_REALMEDIA_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ac3_encoder.h"
#include "output_file.h"
#include "packet_interleaver.h"
#include "realmedia_muxer.h"
#include "rv20_encoder.h"
#include "session_settings.h"
#include "video_encoder.h"

struct AVFrame;

namespace encsession {

class RealMediaWriter {
public:
    RealMediaWriter() = default;
    RealMediaWriter(const RealMediaWriter&) = delete;
    RealMediaWriter& operator=(const RealMediaWriter&) = delete;
    ~RealMediaWriter() = default;

    // Opens the encoders and the file (locked against other jobs; a file
    // in use gives kFileInUse) and writes the header.
    int Open(const SessionSettings& settings);
    // One picture of the coded size, a key frame where its picture type
    // is I (a scene change); the writer takes its own reference. It is
    // coded when the next picture comes, the last one at Finish as a key
    // frame.
    int WriteVideoPicture(AVFrame* picture);
    // Interleaved 16-bit samples, any number of bytes: a sample frame cut
    // by the end of a block is completed by the next one. The packets done
    // are added to packets, for HoldPackets. Touches nothing but the audio
    // stream: another thread than the one that drives the rest may call
    // it (one at a time, and never together with Finish or FinishAudio).
    int EncodeAudio(const std::uint8_t* pcm, std::size_t bytes, std::vector<TimedPacket>& packets);
    // Drains the audio encoder into packets (once; Finish does it too).
    // The same thread rule as EncodeAudio.
    int FinishAudio(std::vector<TimedPacket>& packets);
    // Codes the last picture as a key frame and drains the video encoder
    // (once; Finish does it too).
    int FinishVideo();
    // Takes encoded packets for the file, to be stored in media-time
    // order; packets is left empty.
    void HoldPackets(std::vector<TimedPacket>& packets);
    // Stores the encoded packets that are due in media-time order; a
    // stream is awaited while it may still deliver earlier ones.
    int WriteInOrder(bool await_video, bool await_audio);
    // Hands everything stored so far to the operating system, with a
    // header true to it.
    int FlushToDisk();
    // Drains the encoders, stores every packet left (a stream that ends
    // before the other keeps all its packets, and only those) and closes
    // the file with its index.
    int Finish();

    bool is_open() const { return muxer_.is_open(); }
    // Video frames taken but left out to hold the rate (video_rate_guard.h).
    std::int64_t frames_skipped_for_rate() const { return video_ ? video_->frames_skipped_for_rate() : 0; }
    // Once open: the video encoder's wishes of its pictures' layout
    // (video_encoder.h).
    PictureStrides video_in_place_strides() const { return video_ ? video_->InPlaceStrides() : PictureStrides{}; }
    bool video_copies_every_picture() const { return video_ && video_->CopiesEveryPicture(); }
    std::size_t video_pictures_held() const {
        return video_ ? video_->PicturesHeld() : VideoEncoder::kPicturesHeldByDefault;
    }

private:
    int OpenFile(const std::string& filename);

    OutputFile file_;
    RealMediaMuxer muxer_;
    PacketInterleaver interleaver_;
    bool finished_ = false;

    std::unique_ptr<VideoEncoder> video_;
    int video_index_ = -1;
    std::vector<TimedPacket> video_packets_;  // reused for every picture
    bool video_finished_ = false;

    std::unique_ptr<Ac3Encoder> audio_;
    int audio_index_ = -1;
    bool audio_finished_ = false;
    int streams_ = 0;
};

}  // namespace encsession

#endif
