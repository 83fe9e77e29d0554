/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "input_objects.h"

#include <cmath>
#include <cstring>

#include "property_bag_object.h"
#include "sdk_log.h"

namespace encsession {

namespace {

// The bound holds for either sign, so -60 and 60 dB both pass; 60 dB is an amplitude factor of
// 1000.
constexpr double kMaxGainDb = 60.0;

}  // namespace

// ---- PinFeed ----

void PinFeed::Attach(std::shared_ptr<EncodeSession> session) {
    // From here on Accept lets samples through and ChangeFormat refuses changes, because both look
    // at whether a session is set.
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = std::move(session);
}

bool PinFeed::attached() const {
    // ChangeFormat gets here holding the pin's format lock, so the order is format lock first,
    // then this one. Taking them the other way round could deadlock. While Accept waits for room
    // in the session, this call waits too.
    std::lock_guard<std::mutex> lock(mutex_);
    return session_ != nullptr;
}

Status PinFeed::Encode(producer::IMediaSample* sample) {
    SdkRef<MediaSample> own = MediaSample::FromInterface(sample);
    if (!own) {
        return kInvalidArgument;
    }
    return Accept(own);
}

// The checks come before any change of state, so a sample refused by them leaves the order
// untouched and the next one is compared with the last that passed.
Status PinFeed::Accept(const SdkRef<MediaSample>& sample) {
    // The pin's lock keeps its samples in order while the session makes the
    // caller wait for room.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string stream = kind_ == StreamKind::kVideo ? "video" : "audio";
    // A refusal is the job's latest failure while there is a job to report it.
    const auto refuse = [&](const std::string& reason, Status status) {
        if (session_ != nullptr) {
            session_->ReportRefusal(reason);
        } else {
            sdk_log::Error(reason);
        }
        return status;
    };
    if (session_ == nullptr || ended_) {
        return refuse(stream + " sample refused: the job is not running or the stream has ended", kWrongState);
    }
    // A sample of no length passes: start 40 and end 40 is accepted, end 39 is not.
    if (!sample->has_time() || sample->end_ms() < sample->start_ms()) {
        return refuse(stream + " sample refused: no times", kInvalidArgument);
    }
    // Equal starts are allowed. After a sample at 40 ms, another at 40 passes and one at 39 is
    // refused.
    if (has_previous_ && sample->start_ms() < previous_start_ms_) {
        return refuse(stream + " sample refused: starts at " + std::to_string(sample->start_ms()) +
                          " ms, before the previous one at " + std::to_string(previous_start_ms_) + " ms",
                      kInvalidArgument);
    }
    const bool end_of_stream = (sample->flags() & producer::kSampleEndOfStream) != 0;
    // An empty video sample still stands for a frame: the previous picture
    // is repeated, so that the time line stays.
    const bool carries_media = sample->size() > 0 || (kind_ == StreamKind::kVideo && !end_of_stream);
    // Recorded before Submit, so a sample that the session then turns down still moves the start
    // that later ones are measured against.
    has_previous_ = true;
    previous_start_ms_ = sample->start_ms();
    Status status = producer::kOk;
    // An empty audio block or an empty end-of-stream sample skips the session's queue, yet its
    // start time has been recorded above.
    if (carries_media) {
        status = session_->Submit(kind_, sample);
    }
    // The stream ends after Submit, so media carried by the last sample goes in first. It ends
    // even if Submit failed, and that failure is the status returned; the status of EndStream
    // counts only when Submit succeeded.
    if (end_of_stream) {
        ended_ = true;
        const Status ended = session_->EndStream(kind_);
        if (status >= 0) {
            status = ended;
        }
    }
    return status;
}

// ---- AudioPin ----

Status AudioPin::EncodeSample(producer::IMediaSample* sample) { return feed_.Encode(sample); }

Status AudioPin::SetRate(std::int32_t hertz) {
    // The rate is checked before the pin's state, so an unusable rate gives kInvalidArgument even
    // while the job runs. The host's own rate is stored, not the result of EncodedSampleRate.
    if (EncodedSampleRate(hertz) == 0) {
        return kInvalidArgument;
    }
    return ChangeFormat([&] { rate_ = hertz; });
}

Status AudioPin::SetType(std::int32_t type) {
    if (type != producer::kAudioSamplePcm16) {
        return kInvalidArgument;
    }
    // Only one type is accepted, so a flag that the host has stated it is enough for Format.
    return ChangeFormat([&] { has_type_ = true; });
}

// The argument is a code and not a count: the stereo code is stored as 2 channels, the mono code
// as 1.
Status AudioPin::SetChannels(std::int32_t channel_code) {
    int channels = 0;
    if (channel_code == producer::kChannelCodeMono) {
        channels = 1;
    } else if (channel_code == producer::kChannelCodeStereo) {
        channels = 2;
    } else {
        return kInvalidArgument;
    }
    return ChangeFormat([&] { channels_ = channels; });
}

std::optional<AudioSettings> AudioPin::Format() const {
    // One lock over all three parts gives a consistent snapshot; a rate or channel count of 0
    // means not yet set.
    std::lock_guard<std::mutex> lock(format_mutex_);
    if (rate_ == 0 || !has_type_ || channels_ == 0) {
        return std::nullopt;
    }
    AudioSettings audio;
    audio.sample_rate = rate_;
    audio.channels = channels_;
    return audio;
}

// ---- VideoPin ----

Status VideoPin::EncodeSample(producer::IMediaSample* sample) {
    // Each sample carries the size the pin states as it comes.
    if (SdkRef<MediaSample> own = MediaSample::FromInterface(sample)) {
        // The lock covers only the stamping and is gone before Encode, which may wait for room.
        // Held longer, it would block SetSize and be taken in the opposite order to ChangeFormat.
        std::lock_guard<std::mutex> lock(format_mutex_);
        own->SetPictureSize(width_, height_);
    }
    return feed_.Encode(sample);
}

Status VideoPin::SetSize(std::int32_t width, std::int32_t height) {
    if (!IsSupportedFrameSize(width, height)) {
        sdk_log::Error("frame size " + std::to_string(width) + "x" + std::to_string(height) + " not supported");
        return kInvalidArgument;
    }
    // Before the job runs this is the format's size, which the coded size
    // follows; once it runs, the size of the pictures that follow, which
    // are scaled to the size coded since the start.
    std::lock_guard<std::mutex> lock(format_mutex_);
    // Both sides change under one lock, so EncodeSample cannot stamp a new width with an old
    // height.
    width_ = width;
    height_ = height;
    return producer::kOk;
}

Status VideoPin::SetType(std::int32_t type) {
    if (type != producer::kVideoSampleRgb32 && type != producer::kVideoSampleYuv420) {
        return kInvalidArgument;
    }
    return ChangeFormat([&] {
        // The flag is needed because layout_ starts as kRgb32 and would otherwise look like a
        // choice of the host.
        has_type_ = true;
        layout_ = type == producer::kVideoSampleYuv420 ? PixelLayout::kYuv420 : PixelLayout::kRgb32;
    });
}

Status VideoPin::SetRate(double frames_per_second) {
    // NaN compares false with both bounds, so only the isfinite test keeps it out.
    if (!std::isfinite(frames_per_second) || frames_per_second <= 0.0 || frames_per_second > kMaxFramesPerSecond) {
        return kInvalidArgument;
    }
    return ChangeFormat([&] { rate_ = frames_per_second; });
}

std::optional<VideoSettings> VideoPin::Format() const {
    std::lock_guard<std::mutex> lock(format_mutex_);
    // Testing the width alone is enough, since SetSize sets both sides together.
    if (width_ == 0 || !has_type_ || rate_ == 0.0) {
        return std::nullopt;
    }
    VideoSettings video;
    video.width = width_;
    video.height = height_;
    video.layout = layout_;
    video.input_fps = rate_;
    return video;
}

// ---- Prefilter ----

std::optional<PrefilterKind> Prefilter::KindNamed(producer::IPropertyBag* bag) {
    if (NamesPlugin(bag, producer::kBlackLevelPrefilter)) {
        return PrefilterKind::kBlackLevel;
    }
    if (NamesPlugin(bag, producer::kAudioGainPrefilter)) {
        return PrefilterKind::kAudioGain;
    }
    return std::nullopt;
}

// The bag must hold a plug-in type, as the text is dereferenced unchecked; KindNamed is meant to
// have matched the bag first. The name is taken from the kind, not from the bag.
Prefilter::Prefilter(PrefilterKind kind, producer::IPropertyBag* bag) : kind_(kind) {
    properties_.SetString(property::kPluginType, *BagText(bag, property::kPluginType));
    properties_.SetString(property::kPluginName, kind == PrefilterKind::kBlackLevel
                                                     ? producer::kBlackLevelPrefilter.name
                                                     : producer::kAudioGainPrefilter.name);
}

Status Prefilter::CheckDouble(const std::string& name, double value) {
    // Only the gain is limited; other names pass with any value. A gain never set reads as 0 dB
    // through gain_db.
    if (name == property::kGain && (!std::isfinite(value) || std::fabs(value) > kMaxGainDb)) {
        return kInvalidArgument;
    }
    return producer::kOk;
}

// ---- MediaInput ----

bool MediaInput::IsNamedBy(producer::IPropertyBag* bag) { return NamesPlugin(bag, producer::kMediaSinkInput); }

MediaInput::MediaInput(producer::IPropertyBag* bag) {
    properties_.SetString(property::kPluginType, producer::kMediaSinkInput.type);
    properties_.SetString(property::kPluginName, producer::kMediaSinkInput.name);
    std::int32_t real_time = 0;
    // The bag may be null and contributes nothing but this flag. If it lacks the flag, the
    // property stays unset instead of becoming 0.
    if (bag != nullptr && bag->GetFlag(property::kIsRealTime, &real_time) >= 0) {
        properties_.SetFlag(property::kIsRealTime, real_time);
    }
}

Status MediaInput::AddPrefilter(producer::IPrefilter* prefilter) {
    // Only the SDK's own prefilters are taken, since their kind and gain are read directly later
    // on.
    SdkRef<Prefilter> own = OwnObject<Prefilter>(prefilter);
    if (!own) {
        return kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Prefilters keep the order in which they were added, and one added twice is listed twice.
    prefilters_.push_back(std::move(own));
    return producer::kOk;
}

std::optional<std::int32_t> MediaInput::ComputedFlag(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == property::kHasVideo) {
        // Computed from the pin itself, so the flag turns from 0 to 1 with the first fetch of the
        // pin by name.
        return video_pin_ ? 1 : 0;
    }
    if (name == property::kHasAudio) {
        return audio_pin_ ? 1 : 0;
    }
    return std::nullopt;
}

Status MediaInput::NamedObject(const std::string& name, producer::IBase** value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == property::kAudioInputPin) {
        // Created under the lock on the first request; later requests, from any thread, get the
        // same pin with the format set so far.
        if (!audio_pin_) {
            audio_pin_ = SdkRef<AudioPin>(new AudioPin());
        }
        // This reference belongs to the caller, who must release it; the input keeps its own. The
        // pin carries two interfaces, and the cast selects IInputPin as the way to IBase.
        audio_pin_->AddRef();
        *value = static_cast<producer::IInputPin*>(audio_pin_.get());
        return producer::kOk;
    }
    if (name == property::kVideoInputPin) {
        if (!video_pin_) {
            video_pin_ = SdkRef<VideoPin>(new VideoPin());
        }
        video_pin_->AddRef();
        *value = static_cast<producer::IInputPin*>(video_pin_.get());
        return producer::kOk;
    }
    return kNotFound;
}

SdkRef<AudioPin> MediaInput::audio_pin() const {
    // The returned reference keeps the pin alive after the lock is gone; it is empty if the host
    // never fetched the pin.
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_pin_;
}

SdkRef<VideoPin> MediaInput::video_pin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_pin_;
}

std::vector<SdkRef<Prefilter>> MediaInput::prefilters() const {
    // The caller gets a copy of the list, so a prefilter added later does not appear in it.
    std::lock_guard<std::mutex> lock(mutex_);
    return prefilters_;
}

}  // namespace encsession
