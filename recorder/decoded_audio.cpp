/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The samples follow the time stamps, with libswresample's own
 * compensation (as ffmpeg's -async): the time line starts at 0, so a stream
 * that starts late begins with silence and one that starts early is
 * trimmed; later, where the stamps and the samples drift apart by more than
 * kHardCompensationSeconds (a device that skipped or caught up), silence
 * fills the gap or the overlap is left out, and smaller drifts are taken up
 * by stretching or squeezing the sound by at most kSoftCompensation.
 */
#include "decoded_audio.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr double kHardCompensationSeconds = 0.1;
constexpr double kSoftCompensation = 0.002;  // of the rate, inaudible

class DecodedAudio : public AudioSource {
public:
    explicit DecodedAudio(std::unique_ptr<StreamDecoder> decoder) : decoder_(std::move(decoder)) {}
    ~DecodedAudio() override { swr_free(&resampler_); }

    int ReadSamples(int16_t* samples, int count) override {
        while (Buffered() < count && !ended_) Decode();
        const int taken = std::min(count, Buffered());
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(read_ * kAudioChannels), taken * kAudioChannels,
                    samples);
        read_ += static_cast<size_t>(taken);
        if (read_ > 65536) {  // drop what was read, now and then
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_ * kAudioChannels));
            read_ = 0;
        }
        return taken;
    }

    std::string Failure() const override { return failure_; }

private:
    int Buffered() const { return static_cast<int>(buffer_.size() / kAudioChannels - read_); }

    bool OpenResampler(const AVFrame* frame) {
        AVChannelLayout input_layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&input_layout, std::max(1, frame->ch_layout.nb_channels));
        } else {
            av_channel_layout_copy(&input_layout, &frame->ch_layout);
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_free(&resampler_);
        int result = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &input_layout,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input_layout);
        if (result >= 0) {
            // "async" is the most samples a second stretched or squeezed;
            // a format change mid-stream keeps the time line where it is.
            av_opt_set_double(resampler_, "async", std::max(1.0001, kSoftCompensation * frame->sample_rate), 0);
            av_opt_set_double(resampler_, "min_hard_comp", kHardCompensationSeconds, 0);
            av_opt_set_int(resampler_, "first_pts",
                           std::llround(static_cast<double>(position_) * frame->sample_rate / kAudioRate), 0);
            result = swr_init(resampler_);
        }
        if (result < 0) {
            failure_ = "its audio format cannot be converted";
            return false;
        }
        input_format_ = frame->format;
        input_rate_ = frame->sample_rate;
        input_channels_ = frame->ch_layout.nb_channels;
        return true;
    }

    bool FormatChanged(const AVFrame* frame) const {
        return frame->format != input_format_ || frame->sample_rate != input_rate_ ||
               frame->ch_layout.nb_channels != input_channels_;
    }

    // Converts the next decoded block, or drains the resampler at the end.
    void Decode() {
        AVFrame* frame = decoder_->NextFrame();
        if (frame == nullptr) {
            failure_ = decoder_->Failure();
            ended_ = true;
            while (resampler_ != nullptr && Append(nullptr, 0) > 0) {
            }
            return;
        }
        if ((resampler_ == nullptr || FormatChanged(frame)) && !OpenResampler(frame)) {
            ended_ = true;
            return;
        }
        Align(decoder_->FrameSeconds(frame));
        Append(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }

    // Hands the block's time to the resampler, noting the gaps it will fill
    // and the overlaps it will leave out; what lies before the time line's
    // start (a device's buffer from before the recording) is no loss.
    void Align(double seconds) {
        if (std::isnan(seconds)) return;
        if (seconds >= 0) {
            const double given = static_cast<double>(position_ + swr_get_delay(resampler_, kAudioRate));
            const double difference = seconds * kAudioRate - given;
            const double threshold = started_ ? kHardCompensationSeconds * kAudioRate : 1;
            if (std::fabs(difference) > threshold) {
                (difference > 0 ? silence_inserted_ : samples_dropped_) += std::llround(std::fabs(difference));
            }
            started_ = true;
        }
        swr_next_pts(resampler_, std::llround(seconds * input_rate_ * kAudioRate));
    }

    // Returns the samples it added.
    int Append(const uint8_t** input, int input_samples) {
        const int room = swr_get_out_samples(resampler_, input_samples);
        if (room <= 0) return 0;
        const size_t old_size = buffer_.size();
        buffer_.resize(old_size + static_cast<size_t>(room) * kAudioChannels);
        uint8_t* output = reinterpret_cast<uint8_t*>(buffer_.data() + old_size);
        const int converted = swr_convert(resampler_, &output, room, input, input_samples);
        if (converted < 0) {
            failure_ = "converting its audio failed: " + FfmpegErrorText(converted);
            ended_ = true;
            buffer_.resize(old_size);
            return 0;
        }
        buffer_.resize(old_size + static_cast<size_t>(converted) * kAudioChannels);
        position_ += converted;
        return converted;
    }

    std::unique_ptr<StreamDecoder> decoder_;
    SwrContext* resampler_ = nullptr;
    int input_format_ = -1;
    int input_rate_ = 0;
    int input_channels_ = 0;
    std::vector<int16_t> buffer_;
    size_t read_ = 0;
    long long position_ = 0;  // samples given to the time line so far
    bool started_ = false;    // a block at or after the start has come
    bool ended_ = false;
    std::string failure_;
};

}  // namespace

std::unique_ptr<AudioSource> MakeDecodedAudio(std::unique_ptr<StreamDecoder> decoder) {
    return std::make_unique<DecodedAudio>(std::move(decoder));
}
