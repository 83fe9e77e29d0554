/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The input side of a job: the "mediaSinkInput" plug-in with its audio and
 * video pins, and the prefilters.
 *
 * Pin formats: audio at a rate AC-3 can be made from (8000 to 96000 Hz,
 * see EncodedSampleRate), type 1032 (16-bit signed PCM, interleaved),
 * channel code 1 (mono) or 6 (stereo); video of a size between 16 x 16 and
 * 1920 x 1080 (IsSupportedFrameSize), type 3 (32-bit RGB in the Windows DIB
 * layout) or 11 (planar YUV 4:2:0), a rate above 0 and up to 240 frames
 * per second.
 *
 * A pin exists once it has been fetched by name ("audioInputPin",
 * "videoInputPin"); the input's flags "hasAudio" and "hasVideo" say which.
 * Samples are refused with a negative status when the job has not started,
 * after the pin's end of stream, when they carry no times, or when their
 * start lies before the previous sample's. An audio block may hold any byte
 * count (a partial sample frame waits for the next block); a video sample
 * holds one picture of the size and type the pin states as it comes (a
 * size set again during the job is scaled to the coded size; sample_shape.h), or
 * nothing (the previous picture is repeated), and one of another byte
 * count is refused with the reason. An end-of-stream sample (flag 4) may
 * be empty.
 */
#ifndef VANTROPEU_PRODUCER_INPUT_OBJECTS_H
#define VANTROPEU_PRODUCER_INPUT_OBJECTS_H

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "encode_session.h"
#include "property_bag_object.h"

namespace encsession {

constexpr double kMaxFramesPerSecond = 240.0;

// What both pins share: the session they feed and the order of samples.
class PinFeed {
public:
    explicit PinFeed(StreamKind kind) : kind_(kind) {}

    void Attach(std::shared_ptr<EncodeSession> session);
    bool attached() const;
    // Checks the sample's state and times, then queues it.
    Status Encode(producer::IMediaSample* sample);

private:
    Status Accept(const SdkRef<MediaSample>& sample);

    const StreamKind kind_;
    mutable std::mutex mutex_;
    std::shared_ptr<EncodeSession> session_;
    bool ended_ = false;
    bool has_previous_ = false;
    std::int64_t previous_start_ms_ = 0;
};

// A pin object: its InputPin and its format interface on one object.
template <typename Format, typename Self>
class PinObject : public SdkObject<Self, producer::IInputPin, Format> {
public:
    Status VT_STDCALL SetOption(std::int32_t /*option*/) override { return producer::kOk; }

    PinFeed& feed() { return feed_; }

protected:
    explicit PinObject(StreamKind kind) : feed_(kind) {}
    ~PinObject() = default;
    // Formats are fixed once the job runs.
    Status CheckChangeable() const { return feed_.attached() ? kWrongState : producer::kOk; }
    // Applies a change of the format under its lock, unless the pin's stream
    // has already started; returns whether it could.
    template <typename Change>
    Status ChangeFormat(Change change) {
        std::lock_guard<std::mutex> lock(format_mutex_);
        const Status changeable = CheckChangeable();
        if (changeable >= 0) {
            change();
        }
        return changeable;
    }

    mutable std::mutex format_mutex_;
    PinFeed feed_;
};

class AudioPin final : public PinObject<producer::IAudioPinFormat, AudioPin> {
public:
    AudioPin() : PinObject(StreamKind::kAudio) {}

    Status VT_STDCALL EncodeSample(producer::IMediaSample* sample) override;
    Status VT_STDCALL SetRate(std::int32_t hertz) override;
    Status VT_STDCALL SetType(std::int32_t type) override;
    Status VT_STDCALL SetChannels(std::int32_t channel_code) override;

    // The complete format, or nothing while a part is missing.
    std::optional<AudioSettings> Format() const;

private:
    ~AudioPin() = default;

    int rate_ = 0;
    bool has_type_ = false;
    int channels_ = 0;
};

class VideoPin final : public PinObject<producer::IVideoPinFormat, VideoPin> {
public:
    VideoPin() : PinObject(StreamKind::kVideo) {}

    Status VT_STDCALL EncodeSample(producer::IMediaSample* sample) override;
    Status VT_STDCALL SetSize(std::int32_t width, std::int32_t height) override;
    Status VT_STDCALL SetType(std::int32_t type) override;
    Status VT_STDCALL SetRate(double frames_per_second) override;

    std::optional<VideoSettings> Format() const;

private:
    ~VideoPin() = default;

    int width_ = 0;
    int height_ = 0;
    bool has_type_ = false;
    PixelLayout layout_ = PixelLayout::kRgb32;
    double rate_ = 0.0;
};

enum class PrefilterKind { kBlackLevel, kAudioGain };

class Prefilter final : public PropertyBagObject<producer::IPrefilter, Prefilter> {
public:
    // Asks an object for the SDK's own Prefilter behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x22}};
    // The plug-in a bag names, or nothing for an unknown type or name.
    static std::optional<PrefilterKind> KindNamed(producer::IPropertyBag* bag);
    Prefilter(PrefilterKind kind, producer::IPropertyBag* bag);

    PrefilterKind kind() const { return kind_; }
    double gain_db() const { return properties_.Double(property::kGain).value_or(0.0); }

protected:
    Status CheckDouble(const std::string& name, double value) override;

private:
    ~Prefilter() = default;
    const PrefilterKind kind_;
};

class MediaInput final : public PropertyBagObject<producer::IMediaInput, MediaInput> {
public:
    // Asks an object for the SDK's own MediaInput behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x21}};
    // Whether a bag names this plug-in.
    static bool IsNamedBy(producer::IPropertyBag* bag);
    explicit MediaInput(producer::IPropertyBag* bag);

    Status VT_STDCALL AddPrefilter(producer::IPrefilter* prefilter) override;

    SdkRef<AudioPin> audio_pin() const;
    SdkRef<VideoPin> video_pin() const;
    std::vector<SdkRef<Prefilter>> prefilters() const;

protected:
    std::optional<std::int32_t> ComputedFlag(const std::string& name) override;
    Status NamedObject(const std::string& name, producer::IBase** value) override;

private:
    ~MediaInput() = default;

    mutable std::mutex mutex_;
    SdkRef<AudioPin> audio_pin_;
    SdkRef<VideoPin> video_pin_;
    std::vector<SdkRef<Prefilter>> prefilters_;
};

}  // namespace encsession

#endif
