/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "encoding_job.h"

#include <algorithm>
#include <limits>

#include "bit_rate_budget.h"
#include "sdk_log.h"

namespace encsession {

namespace {

// Collects a job's input and output profiles, checks that they describe one encode, and launches
// it. Commit runs GatherSettings as a check and drops the result; Start gathers again, attaches
// the pins to a new EncodeSession and starts that. SetInput and AddOutputProfile undo a commit and
// are refused once started_ is set. mutex_ guards this state but is not held while the session
// starts. The report's counts are read out as 32-bit flags, capped at 2,147,483,647 instead of
// wrapping.
std::int32_t AsFlag(std::int64_t count) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Reads the report afresh at each call, so the counts can grow while the encode runs. Any other
// name gives an empty result.
std::optional<std::int32_t> EncodingJob::ComputedFlag(const std::string& name) {
    if (name == property::kFramesSkippedForRate) {
        return AsFlag(report_->frames_skipped_for_rate());
    }
    if (name == property::kAudioSampleFramesLeftOut) {
        return AsFlag(report_->audio_sample_frames_left_out());
    }
    return std::nullopt;
}

const char* EncodingJob::ComputedText(const std::string& name) {
    return name == property::kFailureReason ? report_->failure_reason() : nullptr;
}

Status EncodingJob::GetInput(producer::IMediaInput** input) {
    if (input == nullptr) {
        return producer::kNullPointer;
    }
    *input = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // The out pointer is already null here, so a caller that ignores the status does not read a
    // leftover value.
    if (!input_) {
        return kNotFound;
    }
    return HandOut(input_.get(), input);
}

Status EncodingJob::SetInput(producer::IMediaInput* input) {
    // Null and objects of another implementation both come back empty, and are refused before the
    // lock is taken.
    SdkRef<MediaInput> own = OwnObject<MediaInput>(input);
    if (!own) {
        return kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) {
        return kWrongState;
    }
    input_ = std::move(own);
    // The earlier check covered the old input, so Start is refused until Commit succeeds again.
    committed_ = false;
    return producer::kOk;
}

Status EncodingJob::AddOutputProfile(producer::IOutputProfile* profile) {
    SdkRef<OutputProfile> own = OwnObject<OutputProfile>(profile);
    if (!own) {
        return kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) {
        return kWrongState;
    }
    // More than one profile can be added here, but GatherSettings accepts exactly one, so a second
    // shows up as a failed Commit.
    profiles_.push_back(std::move(own));
    committed_ = false;
    return producer::kOk;
}

Status EncodingJob::GetOutputProfile(producer::Count index, producer::IOutputProfile** profile) {
    if (profile == nullptr) {
        return producer::kNullPointer;
    }
    *profile = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // With one profile added, index 0 is the only valid one; with none, each index is refused.
    if (index >= profiles_.size()) {
        return kInvalidArgument;
    }
    return HandOut(profiles_[index].get(), profile);
}

Status EncodingJob::GetEventSource(producer::IJobEventSource** source) {
    if (source == nullptr) {
        return producer::kNullPointer;
    }
    *source = new JobEventSource(events_);
    return producer::kOk;
}

// Call with mutex_ held, as both callers do. On failure `why` holds the reason and settings may be
// partly filled, so the caller must discard them. Either pin may be missing, but a pin that is
// there needs a complete format and a matching stream in the audience.
bool EncodingJob::GatherSettings(SessionSettings& settings, std::string& why) const {
    if (!input_) {
        why = "the job has no input";
        return false;
    }
    const SdkRef<VideoPin> video_pin = input_->video_pin();
    const SdkRef<AudioPin> audio_pin = input_->audio_pin();
    if (!video_pin && !audio_pin) {
        why = "the input has no pin";
        return false;
    }
    if (profiles_.size() != 1) {
        why = "the job needs exactly one output profile";
        return false;
    }
    const SdkRef<OutputProfile>& profile = profiles_[0];
    const std::vector<SdkRef<Destination>> destinations = profile->destinations();
    if (destinations.size() != 1) {
        why = "the output profile needs exactly one destination";
        return false;
    }
    const SdkRef<MediaProfile> media = profile->media_profile();
    if (!media) {
        why = "the output profile has no media profile";
        return false;
    }
    const std::vector<SdkRef<Audience>> audiences = media->audiences();
    if (audiences.size() != 1) {
        why = "the media profile needs exactly one audience";
        return false;
    }
    settings = SessionSettings();
    settings.filename = destinations[0]->filename();
    const std::vector<SdkRef<Prefilter>> prefilters = input_->prefilters();

    if (video_pin) {
        std::optional<VideoSettings> video = video_pin->Format();
        const SdkRef<StreamSettings> stream = audiences[0]->stream(StreamType::kVideo);
        if (!video || !stream) {
            why = "the video pin's format is incomplete";
            return false;
        }
        video->bit_rate = stream->bit_rate();
        video->max_fps = stream->max_fps();
        video->max_width = stream->max_width();
        video->max_height = stream->max_height();
        video->total_bit_rate = stream->total_bit_rate();
        // An interval the audience does not set falls back to 10 seconds, and the start-up latency
        // below to 4.
        video->key_frame_interval_s = stream->properties().Double(property::kMaxKeyFrameInterval).value_or(10.0);
        video->startup_latency_s = stream->properties().Double(property::kMaxStartupLatency).value_or(4.0);
        video->complexity = stream->complexity();
        video->mode = media->video_mode();
        const char* codec = stream->video_codec();
        if (codec == nullptr) {
            why = "the audience names a video codec the SDK does not have";
            return false;
        }
        video->codec = codec;
        for (const SdkRef<Prefilter>& prefilter : prefilters) {
            // One black-level prefilter is enough to switch the correction on; further ones change
            // nothing.
            video->black_level = video->black_level || prefilter->kind() == PrefilterKind::kBlackLevel;
        }
        settings.video = video;
    }
    if (audio_pin) {
        std::optional<AudioSettings> audio = audio_pin->Format();
        const SdkRef<StreamSettings> stream = audiences[0]->stream(StreamType::kAudio);
        if (!audio || !stream) {
            why = "the audio pin's format is incomplete";
            return false;
        }
        audio->bit_rate = stream->bit_rate();
        audio->complexity = stream->complexity();
        audio->mode = media->audio_mode();
        for (const SdkRef<Prefilter>& prefilter : prefilters) {
            if (prefilter->kind() == PrefilterKind::kAudioGain) {
                // Gains add up: prefilters of 3 dB and -1 dB raise the pin's own value by 2 dB.
                audio->gain_db += prefilter->gain_db();
            }
        }
        settings.audio = audio;
    }
    if (settings.video) {
        // Comes last because the budget is worked out from the whole settings, with the audio
        // already filled in. It replaces the stream's own bit rate stored above.
        settings.video->bit_rate = VideoBitRateBudget(settings);
    }
    return true;
}

Status EncodingJob::Commit(producer::IBase** result) {
    if (result == nullptr) {
        return producer::kNullPointer;
    }
    *result = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) {
        return kWrongState;
    }
    SessionSettings settings;
    std::string why;
    if (!GatherSettings(settings, why)) {
        report_->LogFailure("cannot commit the job: " + why);
        return kWrongState;
    }
    // The gathered settings are dropped here; changes made to the pins or the profile's objects
    // after this still reach Start, which checks them again.
    committed_ = true;
    // The result is this same job, so the reference added here is the caller's to release.
    AddRef();
    *result = static_cast<producer::IEncodingJob*>(this);
    return producer::kOk;
}

Status EncodingJob::Start(std::int32_t /*reserved*/) {
    SessionSettings settings;
    SdkRef<VideoPin> video_pin;
    SdkRef<AudioPin> audio_pin;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!committed_ || started_) {
            report_->LogFailure(started_ ? "cannot start the job: it has started"
                                         : "cannot start the job: it is not committed");
            return kWrongState;
        }
        std::string why;
        if (!GatherSettings(settings, why)) {
            report_->LogFailure("cannot start the job: " + why);
            return kWrongState;
        }
        // Set under the lock before the session exists, so a second Start, or a change of input,
        // is refused while this one is still under way.
        started_ = true;
        // Taken under the lock, so the pins attached below are those the settings were gathered
        // from.
        video_pin = input_->video_pin();
        audio_pin = input_->audio_pin();
    }
    // Not under the job's lock: the sinks hear event 0 meanwhile and may
    // call the job.
    auto session = std::make_shared<EncodeSession>(settings, events_, report_);
    // The pins feed the session from the moment it reports its start.
    if (video_pin) {
        video_pin->feed().Attach(session);
    }
    if (audio_pin) {
        audio_pin->feed().Attach(session);
    }
    const Status status = session->Start();
    // Undoes the steps above: the pins let go of the session and started_ is cleared. committed_
    // stays set, so Start can be tried again without a new Commit.
    if (status < 0) {
        if (video_pin) {
            video_pin->feed().Attach(nullptr);
        }
        if (audio_pin) {
            audio_pin->feed().Attach(nullptr);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
        return status;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The job keeps the session only once it has started; a failed one is not stored.
    session_ = std::move(session);
    return producer::kOk;
}

}  // namespace encsession
