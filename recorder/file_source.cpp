/*
 * Frame-rate conversion follows the time stamps: output frame n shows the
 * decoded picture nearest before n / fps, repeating or skipping pictures as
 * the rates differ. The picture is scaled with libswscale straight into the
 * frame with a negative stride, which stores its rows bottom-up.
 */
#include "file_source.h"

#include <algorithm>
#include <cmath>

#include "stream_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Opens a media file as a pull-driven video source and, if wanted, an audio source. OpenMediaFile
// settles rate, size and duration first, then hands each source its own StreamDecoder, so pictures
// and samples are read independently of each other. FileVideo keeps one decoded picture ahead and
// draws it once its time has come; FileAudio resamples decoded blocks into a buffer from which
// reads are served. Both decode only when asked, and keep a failure as text that the caller
// fetches through Failure.
constexpr double kDefaultFileFps = 25.0;

// Owns the decoder, the scaler and the picture waiting in pending_. Frames must be asked for in
// rising index order, since pictures already passed are gone.
class FileVideo : public VideoSource {
public:
    FileVideo(std::unique_ptr<StreamDecoder> decoder, int width, int height, double fps, double source_fps)
        : decoder_(std::move(decoder)), width_(width), height_(height), fps_(fps),
          source_frame_seconds_(1.0 / source_fps) {}
    ~FileVideo() override {
        // Both calls accept null, so a source that was never read is destroyed without trouble.
        sws_freeContext(scaler_);
        av_frame_free(&pending_);
    }

    // The caller must pass the same buffer back with its contents intact: when no new picture is
    // due, nothing is written and the previous one stays as the repeat. False means the end, or an
    // error if Failure has text.
    bool ReadFrame(long long index, std::vector<unsigned char>& frame) override {
        frame.resize(static_cast<size_t>(width_) * height_ * 4);
        if (!started_ && !Start(frame)) return false;
        // Pictures up to half an output interval late still belong to frame n.
        const double due = index / fps_ + 0.5 / fps_;
        // Each due picture is drawn over the one before, so the latest wins. At 25 fps output,
        // frame 3 is due until 0.14 s; from a 30 fps source starting at 0 it takes the picture at
        // 0.133 s and leaves the one at 0.167 s pending.
        while (pending_ != nullptr && PendingSeconds() <= due) {
            if (!Convert(pending_, frame)) return false;
            // Must be saved before FetchPending, which overwrites the pending time.
            last_seconds_ = PendingSeconds();
            FetchPending();
        }
        if (!failure_.empty()) return false;
        // The last picture is held for one source interval. With a 25 fps source whose last
        // picture is at 0.36 s and 50 fps output, frame 19 (0.38 s) is still given and frame 20
        // (0.40 s) ends the stream; the small margin absorbs rounding.
        if (pending_ == nullptr && index / fps_ >= last_seconds_ + source_frame_seconds_ - 1e-6) return false;
        return true;
    }

    std::string Failure() const override { return failure_; }

private:
    // Runs once, on the first read. It draws the first picture whatever its time stamp, so that
    // frame 0 is never blank, and leaves the second one pending.
    bool Start(std::vector<unsigned char>& frame) {
        started_ = true;
        pending_ = av_frame_alloc();
        FetchPending();
        if (pending_ == nullptr) {
            // A reason given by the decoder is kept in preference to this general one.
            if (failure_.empty()) failure_ = "the video stream holds no picture";
            return false;
        }
        first_seconds_ = decoder_->FrameSeconds(pending_);
        if (first_seconds_ < 0) first_seconds_ = 0;
        next_guess_ = 0;
        if (!Convert(pending_, frame)) return false;
        last_seconds_ = PendingSeconds();
        FetchPending();
        return true;
    }

    // Keeps the next decoded picture and its time relative to the first one.
    void FetchPending() {
        AVFrame* decoded = decoder_->NextFrame();
        if (decoded == nullptr) {
            failure_ = decoder_->Failure();
            // This also sets pending_ to null, which is how ReadFrame learns that no more pictures
            // come.
            av_frame_free(&pending_);
            return;
        }
        // av_frame_move_ref doesn't release what its target holds, so the old picture must be
        // dropped first. The move then takes over the decoder's reference without copying pixels.
        av_frame_unref(pending_);
        av_frame_move_ref(pending_, decoded);
        const double stamp = decoder_->FrameSeconds(pending_);
        // A negative time counts as a missing stamp, and next_guess_ stands in for it.
        pending_seconds_ = stamp >= 0 ? stamp - first_seconds_ : next_guess_;
        next_guess_ = pending_seconds_ + source_frame_seconds_;
    }

    double PendingSeconds() const { return pending_seconds_; }

    bool Convert(const AVFrame* picture, std::vector<unsigned char>& frame) {
        // The cached context is reused while the picture's size and format stay the same and
        // rebuilt when they change, so a stream may change them midway.
        scaler_ = sws_getCachedContext(scaler_, picture->width, picture->height,
                                       static_cast<AVPixelFormat>(picture->format), width_, height_,
                                       AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) {
            failure_ = "the picture format cannot be converted";
            return false;
        }
        const int stride = width_ * 4;
        // Writing starts at the last row and steps backwards: for a 4x3 frame the stride is 16
        // bytes and the rows begin at bytes 32, 16 and 0.
        uint8_t* rows[4] = {frame.data() + static_cast<size_t>(height_ - 1) * stride, nullptr, nullptr, nullptr};
        int strides[4] = {-stride, 0, 0, 0};
        sws_scale(scaler_, picture->data, picture->linesize, 0, picture->height, rows, strides);
        return true;
    }

    std::unique_ptr<StreamDecoder> decoder_;
    int width_, height_;
    double fps_;
    double source_frame_seconds_;
    bool started_ = false;
    AVFrame* pending_ = nullptr;
    double pending_seconds_ = 0;
    double first_seconds_ = 0;
    double last_seconds_ = 0;
    double next_guess_ = 0;
    SwsContext* scaler_ = nullptr;
    std::string failure_;
};

// Samples pass from the decoder through the resampler into buffer_, interleaved 16-bit stereo at
// kAudioRate. The resampler is set up from the first decoded block.
class FileAudio : public AudioSource {
public:
    explicit FileAudio(std::unique_ptr<StreamDecoder> decoder) : decoder_(std::move(decoder)) {}
    ~FileAudio() override { swr_free(&resampler_); }

    // count and the result are in samples per channel, so samples must have room for count *
    // kAudioChannels values. Fewer than count are returned only once the stream has ended or
    // failed.
    int ReadSamples(int16_t* samples, int count) override {
        while (Buffered() < count && !ended_) Decode();
        const int taken = std::min(count, Buffered());
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(read_ * kAudioChannels),
                    taken * kAudioChannels, samples);
        read_ += taken;
        // Erasing shifts all the unread samples to the front, so it is put off until enough has
        // been read to be worth the move.
        if (read_ > 65536) {  // drop what was read, now and then
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_ * kAudioChannels));
            read_ = 0;
        }
        return taken;
    }

    std::string Failure() const override { return failure_; }

private:
    int Buffered() const { return static_cast<int>(buffer_.size() / kAudioChannels) - static_cast<int>(read_); }

    bool OpenResampler(const AVFrame* frame) {
        AVChannelLayout input_layout{};
        // Some streams give only a channel count, without saying which speaker is which. The
        // default layout for that count is used then, and a count of 0 is taken as mono.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&input_layout, std::max(1, frame->ch_layout.nb_channels));
        } else {
            av_channel_layout_copy(&input_layout, &frame->ch_layout);
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const int result = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &input_layout,
                                               static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                               nullptr);
        // The resampler holds its own copy of the layout, so this one is released before the
        // check, on success and failure alike.
        av_channel_layout_uninit(&input_layout);
        if (result < 0 || swr_init(resampler_) < 0) {
            failure_ = "the audio format cannot be converted";
            return false;
        }
        return true;
    }

    // Converts the next decoded block, or drains the resampler at the end.
    void Decode() {
        AVFrame* frame = decoder_->NextFrame();
        if (frame == nullptr) {
            failure_ = decoder_->Failure();
            ended_ = true;
            // Null input makes swresample give out the samples it still holds back. If no block
            // was ever decoded there is no resampler and nothing to drain.
            if (resampler_ != nullptr) Append(nullptr, 0);
            return;
        }
        if (resampler_ == nullptr && !OpenResampler(frame)) {
            ended_ = true;
            return;
        }
        // extended_data rather than data, because planar audio with more than eight channels
        // doesn't fit in data's pointers.
        Append(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }

    void Append(const uint8_t** input, int input_samples) {
        // An upper bound that includes samples held inside the resampler. The buffer grows to that
        // size and is cut back to what was really converted.
        const int room = swr_get_out_samples(resampler_, input_samples);
        if (room <= 0) return;
        const size_t old_size = buffer_.size();
        buffer_.resize(old_size + static_cast<size_t>(room) * kAudioChannels);
        // Taken after the resize, which may move the buffer. One pointer is enough because the
        // output format is interleaved.
        uint8_t* output = reinterpret_cast<uint8_t*>(buffer_.data() + old_size);
        const int converted = swr_convert(resampler_, &output, room, input, input_samples);
        if (converted < 0) {
            failure_ = "converting the audio failed: " + FfmpegErrorText(converted);
            ended_ = true;
            // Removes the unwritten tail, so samples converted earlier can still be read.
            buffer_.resize(old_size);
            return;
        }
        buffer_.resize(old_size + static_cast<size_t>(converted) * kAudioChannels);
    }

    std::unique_ptr<StreamDecoder> decoder_;
    SwrContext* resampler_ = nullptr;
    std::vector<int16_t> buffer_;
    size_t read_ = 0;
    bool ended_ = false;
    std::string failure_;
};

// The file's own size, fitted within what the encoder takes, kept even.
void DefaultSize(const AVCodecContext* codec, const AVRational aspect, int& width, int& height) {
    double w = codec->width, h = codec->height;
    // A 720x576 picture with 16:15 pixels becomes 768x576. An unknown aspect, given as 0, leaves
    // the size alone.
    if (aspect.num > 0 && aspect.den > 0) w = w * aspect.num / aspect.den;  // square pixels
    // The 1.0 keeps small pictures from being enlarged, and one factor for both sides keeps the
    // proportions. Clearing the lowest bit then rounds down to even, 853 to 852.
    const double fit = std::min({1.0, kMaxFrameWidth / w, kMaxFrameHeight / h});
    width = std::max(kMinFrameSide, static_cast<int>(w * fit) & ~1);
    height = std::max(kMinFrameSide, static_cast<int>(h * fit) & ~1);
}

// Prefers the average rate, then r_frame_rate, then the default, so the result is always above
// zero and can be divided by.
double StreamFps(const AVStream* stream) {
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return kDefaultFileFps;
    return av_q2d(rate);
}

}  // namespace

// On false, error holds the sentence for the user and input may be partly filled.
bool OpenMediaFile(const RecorderOptions& options, MediaInput& input, std::string* error) {
    auto video = std::make_unique<StreamDecoder>();
    std::string reason;
    switch (video->Open(options.input_path, AVMEDIA_TYPE_VIDEO, &reason)) {
    case StreamDecoder::OpenResult::kOpened:
        break;
    case StreamDecoder::OpenResult::kNoStream:
        *error = "the input file cannot be recorded: " + reason + "; give a file with a video stream";
        return false;
    case StreamDecoder::OpenResult::kFailed:
        *error = "the input file cannot be recorded: " + reason + "; check the --input path and the file";
        return false;
    }
    const double source_fps = StreamFps(video->Stream());
    // Only the file's own rate is clamped here; a requested one is taken as it stands.
    input.fps = options.fps > 0 ? options.fps : std::clamp(source_fps, kMinFps, kMaxFps);
    if (options.width > 0) {
        input.width = options.width;
        input.height = options.height;
    } else {
        DefaultSize(video->Codec(), video->Codec()->sample_aspect_ratio, input.width, input.height);
    }
    input.duration_seconds = video->DurationSeconds();
    // The option can shorten a file but not lengthen it: for 60 s of video, 10 gives 10 and 90
    // gives 60. It also applies when the file's duration is unknown.
    if (options.duration_seconds > 0 && (input.duration_seconds <= 0 || options.duration_seconds < input.duration_seconds)) {
        input.duration_seconds = options.duration_seconds;
    }
    input.live = false;
    input.description = "'" + options.input_path + "'";

    if (options.audio) {
        auto audio = std::make_unique<StreamDecoder>();
        switch (audio->Open(options.input_path, AVMEDIA_TYPE_AUDIO, &reason)) {
        case StreamDecoder::OpenResult::kOpened:
            input.audio = std::make_unique<FileAudio>(std::move(audio));
            break;
        case StreamDecoder::OpenResult::kNoStream:
            break;  // a silent file gives a video-only recording
        case StreamDecoder::OpenResult::kFailed:
            *error = "the input file's audio cannot be recorded: " + reason + "; add --no-audio to record its video";
            return false;
        }
    }
    // Comes last because the move empties video, which the lines above still read. source_fps goes
    // in unclamped, as it describes the spacing of the file's pictures, not of the output frames.
    input.video = std::make_unique<FileVideo>(std::move(video), input.width, input.height, input.fps, source_fps);
    return true;
}
