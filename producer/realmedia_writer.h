/*
 * Writes one RealMedia file: libavcodec's "rv20" video and "ac3" audio
 * encoders, their packets put in media-time order by a PacketInterleaver
 * and stored by our RealMediaMuxer. The streams are described as libavformat
 * streams (codec parameters, time base, frame rate) of a RealMedia output
 * context, which writes nothing itself. One OutputStream per stream holds
 * its encoder, frame and packet; frames go through the send-frame /
 * receive-packet loop, and each packet's time is rescaled from the
 * encoder's time base to milliseconds.
 *
 * Video: YUV 4:2:0 pictures of the coded size from the VideoConverter, at
 * the rate the budget leaves for video (bit_rate_budget.h), kept to it
 * within half a second's worth of bits. Every picture is written: one that
 * is hard to code takes the coarsest quantiser and goes over the short-term
 * budget (the rate-control buffer), which the rate control pays back over
 * the next frames. Where even that cannot hold the rate, a frame is skipped
 * for it now and then, never two in a row (video_rate_guard.h); the count
 * is reported. The rate-control buffer keeps every frame within one
 * RealMedia packet (64 kB) but at the coarsest quantiser; the muxer splits
 * a larger frame over several packets. libavcodec's decoder reads no more
 * of a picture than two packets hold (the encoder codes it as one slice,
 * which the decoder follows into the next packet only): a picture coded
 * larger is coded again as a key frame from a copy with less detail
 * (picture_softener.h), softer until it fits, so that the encoder's
 * reference is the picture written; the pictures after it keep that
 * softening until they fit with room to spare below the coarsest
 * quantiser. Where the coarsest quantiser cannot hold the rate (the rate
 * guard's test), the next pictures are softened a level more too, so that
 * few frames are skipped for it. One that no softening makes fit is left
 * out (counted with the frames skipped; never two in a row) and the next
 * frame is a key frame.
 *
 * Video modes: "normal" leaves the rate control as it is; "smooth" lets
 * the quantiser move by at most one step from frame to frame, so picture
 * quality and frame sizes stay steady through motion; "sharp" caps the
 * quantiser at 10, so pictures keep their detail at the cost of the rate
 * (and no frame is skipped for it).
 * Every encoding complexity decides macroblocks by rate and distortion
 * (the simpler decisions leave blocks of the previous picture where a
 * prediction's difference overflows the codec's coefficients); "medium"
 * adds trellis quantisation, "high" also a wider motion search and a
 * rate-distortion choice of the coded blocks. Key frames come at every
 * scene change and at least once a key-frame interval (seconds).
 *
 * Audio: 16-bit signed interleaved PCM in blocks of any length, converted
 * to planar float at a rate the AC-3 encoder offers, amplified by the audio
 * gain (decibels) through a limiter that keeps peaks below full scale
 * (audio_limiter.h), and cut into the encoder's frames; the last frame is
 * padded with silence. Audio mode "voice" limits the coded bandwidth to
 * 7 kHz, the speech band, so that the bits go to it; "music" codes the
 * full bandwidth.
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
#include <vector>

#include "audio_limiter.h"
#include "output_file.h"
#include "packet_interleaver.h"
#include "picture_softener.h"
#include "realmedia_muxer.h"
#include "session_settings.h"
#include "video_rate_guard.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVAudioFifo;

namespace encsession {

// The largest video frame the muxer writes in one RealMedia packet; it
// splits a larger one over several.
constexpr int kMaxVideoPacketBytes = static_cast<int>(realmedia::kMaxVideoPartBytes);
// The largest video frame that libavcodec's RV20 decoder, and so ffmpeg
// and the players and GStreamer decoders over it, decodes: it follows a
// picture from the part it starts in into the next one, never further.
constexpr int kMaxDecodableVideoFrameBytes = 2 * kMaxVideoPacketBytes;

// Frame sizes the video pin accepts.
constexpr int kMinFrameSide = 16;
constexpr int kMaxFrameSide = 1920;
constexpr int kMaxFrameMacroblocks = 120 * 68;  // 1920 x 1080

bool IsSupportedFrameSize(int width, int height);

// The AC-3 rate an input rate is encoded at, or 0 when unsupported.
int EncodedSampleRate(int input_rate);

// One option of the rv20 encoder, named and spelled as libavcodec (and so
// the ffmpeg command line) names it.
struct EncoderOption {
    const char* name;
    const char* value;
};

// The encoder's options for an encoding complexity (its macroblock
// decision and motion search).
std::vector<EncoderOption> EffortOptions(Complexity complexity);

// The encoder's rate control for the video's rate at the coded frame rate:
// the buffer holds the start-up latency at the rate, at least 1.25 average
// frames and at most what one packet carries (the rate is lowered where
// the frames would not fit); the peak rate is half again the average; the
// tolerance is half a second at the rate, at least two frames.
struct VideoRateControl {
    std::int64_t bit_rate = 0;
    std::int64_t max_rate = 0;
    std::int64_t buffer_bits = 0;
    std::int64_t tolerance_bits = 0;
};
VideoRateControl RateControlFor(const VideoSettings& video, double fps);

// Frames from one key frame to the next at most, at the coded frame rate:
// every 2 s where the video's rate gives enough bits to a pixel, so that
// seeks land close before their time, else the key-frame interval; never
// longer than the interval.
int KeyFrameDistance(const VideoSettings& video, double fps);

class RealMediaWriter {
public:
    RealMediaWriter() = default;
    RealMediaWriter(const RealMediaWriter&) = delete;
    RealMediaWriter& operator=(const RealMediaWriter&) = delete;
    ~RealMediaWriter();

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
    std::int64_t frames_skipped_for_rate() const { return rate_guard_.frames_skipped(); }

private:
    struct OutputStream {
        AVStream* stream = nullptr;
        AVCodecContext* codec = nullptr;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        std::int64_t next_pts = 0;
    };

    int AddVideoStream(const VideoSettings& video);
    int AddAudioStream(const AudioSettings& audio);
    int OpenFile(const std::string& filename);
    // Sends a frame (null: drains) and adds the packets that come out.
    int Encode(OutputStream& output, AVFrame* frame, std::vector<TimedPacket>& packets);
    TimedPacket Timed(const OutputStream& output) const;
    // Codes a picture whole within kMaxDecodableVideoFrameBytes, softened
    // if need be, and adds its packet to video_packets_.
    int EncodeWhole(AVFrame* picture);
    // Sends one coding of a picture and takes its packet into
    // video_.packet (empty where none came out).
    int EncodeAttempt(AVFrame* attempt);
    // The picture at a softening level (0: as it is); null where that
    // failed.
    AVFrame* Softened(AVFrame* picture, std::size_t level);
    // Takes the video packet for the file.
    void AcceptVideoPacket(std::vector<TimedPacket>& packets);
    // Codes a picture; one closing the video is never skipped for rate.
    int EncodePicture(AVFrame* picture, bool closing);
    int EncodeQueuedAudio(bool pad_last, std::vector<TimedPacket>& packets);
    // Whole 16-bit sample frames through the resampler and the limiter
    // into the encoder's queue.
    int ConvertAudio(const std::uint8_t* pcm, int samples);
    int ReserveConverted(int samples);
    int QueueAudio(int samples);
    // Queues what the resampler and the limiter still hold.
    int DrainAudioInput();
    void CloseStream(OutputStream& output);
    void Release();

    AVFormatContext* format_ = nullptr;  // describes the streams
    OutputFile file_;
    RealMediaMuxer muxer_;
    PacketInterleaver interleaver_;
    bool finished_ = false;

    OutputStream video_;
    VideoSettings video_settings_;
    double output_fps_ = 0.0;
    bool key_frame_due_ = false;
    VideoRateGuard rate_guard_;
    PictureSoftener softener_;
    std::int64_t encoder_pts_ = 0;  // every coding sent, retries included
    std::size_t softening_ = 0;     // the level pictures are coded at
    int fitting_frames_ = 0;        // in a row with room to spare
    std::int64_t last_key_pts_ = 0;
    std::vector<TimedPacket> video_packets_;  // reused for every picture
    AVFrame* last_picture_ = nullptr;         // not coded yet
    bool video_finished_ = false;

    OutputStream audio_;
    AudioSettings audio_settings_;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* audio_fifo_ = nullptr;
    std::uint8_t** converted_ = nullptr;
    int converted_capacity_ = 0;
    AudioLimiter limiter_;
    std::uint8_t partial_frame_[4] = {};  // the start of a sample frame that a block cut
    std::size_t partial_bytes_ = 0;
    bool audio_finished_ = false;
};

}  // namespace encsession

#endif
