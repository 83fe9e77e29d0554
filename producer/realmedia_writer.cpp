/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "realmedia_writer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "realmedia_codecs.h"
#include "sdk_log.h"

namespace encsession {

// Carries packets from the two encoders through the interleaver to the muxer. Open starts the
// encoders before the file, because the muxer's stream descriptions are read from them, and an
// encoder that fails to open leaves the file untouched. Video packets are pushed into the
// interleaver here, while audio packets go back to the caller, who passes them to HoldPackets;
// WriteInOrder then moves what is due to the muxer. Finish drains both encoders, and flags keep
// each drain to a single run.
int RealMediaWriter::Open(const SessionSettings& settings) {
    if (settings.video) {
        // The codec the audience or the host chose (rv20 unless a host
        // asked for another).
        const realmedia::CodecRow* codec = realmedia::CodecNamed(settings.video->codec);
        if (codec != nullptr && codec->video) {
            video_ = MakeVideoEncoder(*codec);
        }
        // Still null when the name has no row, when the row is not a video codec, or when no
        // encoder was made for it.
        if (!video_) {
            return FailWith(AVERROR_ENCODER_NOT_FOUND, "no video encoder for " + settings.video->codec);
        }
        video_index_ = streams_++;
        const int error = video_->Open(*settings.video, video_index_);
        if (error < 0) {
            return error;
        }
    }
    if (settings.audio) {
        audio_ = std::make_unique<Ac3Encoder>();
        audio_index_ = streams_++;
        const int error = audio_->Open(*settings.audio, audio_index_);
        if (error < 0) {
            return error;
        }
    }
    return OpenFile(settings.filename);
}

int RealMediaWriter::OpenFile(const std::string& filename) {
    // The streams in the order of their numbers in the file.
    std::vector<realmedia::StreamProperties> streams(static_cast<std::size_t>(streams_));
    if (video_) {
        streams[static_cast<std::size_t>(video_index_)] = video_->Properties();
    }
    if (audio_) {
        streams[static_cast<std::size_t>(audio_index_)] = audio_->Properties();
    }
    // Sized here, once the streams are counted, so no packet may be pushed before Open.
    interleaver_ = PacketInterleaver(streams.size());
    // Always a local file, whatever its name looks like.
    const int error = file_.Open(filename);
    if (error == kFileInUse) {
        sdk_log::Error(filename + " is being written by another job");
        return error;
    }
    if (error < 0) {
        sdk_log::Error("cannot open " + filename + ": " + sdk_log::ErrorText(error));
        return error;
    }
    return muxer_.Open(file_, streams);
}

void RealMediaWriter::HoldPackets(std::vector<TimedPacket>& packets) {
    for (TimedPacket& packet : packets) {
        interleaver_.Push(std::move(packet));
    }
    // clear keeps the vector's capacity, which lets video_packets_ serve picture after picture
    // without growing anew.
    packets.clear();
}

int RealMediaWriter::WriteInOrder(bool await_video, bool await_audio) {
    // A stream that does not exist has no entry, whatever the caller passes for it.
    AwaitedStreams awaited(static_cast<std::size_t>(streams_), false);
    if (video_) {
        awaited[static_cast<std::size_t>(video_index_)] = await_video;
    }
    if (audio_) {
        awaited[static_cast<std::size_t>(audio_index_)] = await_audio;
    }
    while (std::optional<TimedPacket> packet = interleaver_.Next(awaited)) {
        // The packet has already left the interleaver, so one whose write fails is not offered
        // again.
        const int error = muxer_.Write(*packet);
        if (error < 0) {
            return error;
        }
    }
    return 0;
}

int RealMediaWriter::WriteVideoPicture(AVFrame* picture) {
    if (!video_) {
        return AVERROR(EINVAL);
    }
    const int error = video_->WritePicture(picture, video_packets_);
    // Held even when the encoder failed: packets made before the error still reach the file, and
    // the vector is empty for the next picture.
    HoldPackets(video_packets_);
    return error;
}

int RealMediaWriter::EncodeAudio(const std::uint8_t* pcm, std::size_t bytes, std::vector<TimedPacket>& packets) {
    if (!audio_) {
        return AVERROR(EINVAL);
    }
    // The packets stay out of the interleaver, which the driving thread may be using at this
    // moment.
    return audio_->Encode(pcm, bytes, packets);
}

int RealMediaWriter::FinishAudio(std::vector<TimedPacket>& packets) {
    if (!audio_ || audio_finished_) {
        return 0;
    }
    // Set before the drain, so a failed one is not repeated: its error is returned once, and later
    // calls give 0.
    audio_finished_ = true;
    return audio_->Finish(packets);
}

int RealMediaWriter::FinishVideo() {
    if (!video_ || video_finished_) {
        return 0;
    }
    video_finished_ = true;
    const int error = video_->Finish(video_packets_);
    HoldPackets(video_packets_);
    return error;
}

int RealMediaWriter::FlushToDisk() { return muxer_.is_open() ? muxer_.Flush() : 0; }

int RealMediaWriter::Finish() {
    if (!muxer_.is_open() || finished_) {
        return 0;
    }
    finished_ = true;
    int error = 0;
    std::vector<TimedPacket> packets;
    error = FinishVideo();
    // Audio is drained only if the video drain succeeded, but the packets of either are stored
    // below.
    if (error >= 0) {
        error = FinishAudio(packets);
    }
    HoldPackets(packets);
    if (frames_skipped_for_rate() > 0) {
        sdk_log::Info("skipped " + std::to_string(frames_skipped_for_rate()) +
                      " video frames to hold the audience's rate (never two in a row)");
    }
    // Nothing is awaited any more; the file is completed even after a
    // failed drain, so that whatever reached it plays.
    const int stored = WriteInOrder(false, false);
    // The earliest error is the one returned: draining first, then storing, then closing. The
    // later steps run regardless, so the muxer's Finish is reached even after a failure.
    if (error >= 0) {
        error = stored;
    }
    const int finished = muxer_.Finish();
    if (error >= 0 && finished < 0) {
        error = FailWith(finished, "cannot finish the file");
    }
    return error;
}

}  // namespace encsession
