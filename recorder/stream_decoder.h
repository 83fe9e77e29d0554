/*
 * Decodes one stream of a media file with libavformat and libavcodec. Each
 * pushing thread owns a decoder of its own with the file opened on its own,
 * so the video and audio threads never wait for each other's packets.
 */
#ifndef VANTROPEU_RECORDER_STREAM_DECODER_H
#define VANTROPEU_RECORDER_STREAM_DECODER_H

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class StreamDecoder {
public:
    StreamDecoder() = default;
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Opens path and the best stream of type. False with the reason in
    // *error; a file without such a stream gives kNoStream.
    enum class OpenResult { kOpened, kNoStream, kFailed };
    OpenResult Open(const std::string& path, AVMediaType type, std::string* error);

    // The next decoded frame, owned by the decoder until the next call; null
    // at the end of the stream or on a failure (then Failure() is set).
    AVFrame* NextFrame();
    // The frame's time in seconds, from its best-effort time stamp.
    double FrameSeconds(const AVFrame* frame) const;

    const AVStream* Stream() const { return stream_; }
    const AVCodecContext* Codec() const { return codec_; }
    // The file's length in seconds, 0 if it does not say.
    double DurationSeconds() const;
    const std::string& Failure() const { return failure_; }

private:
    bool FeedPacket();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool draining_ = false;
    std::string failure_;
};

// FFmpeg's own messages (of the file decoders and of the SDK, which share
// the process's FFmpeg) are kept off the terminal unless verbose: the
// recorder reports failures in its own sentences.
void SetFfmpegMessages(bool verbose);

// FFmpeg's text for an error number.
std::string FfmpegErrorText(int error_number);

#endif
