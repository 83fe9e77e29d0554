/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sdk_driver.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "producer_vocabulary.h"
#include "test_media.h"

namespace sdk_driver {

namespace {

// Finds the folder of the running executable: "/a/b/test" gives "/a/b". readlink writes no
// terminator, so the string is built from the returned length. A failed call gives an empty
// string, which the search for the last slash leaves empty.
std::string ExecutableFolder() {
    char path[PATH_MAX + 1] = {0};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return text.substr(0, text.find_last_of('/'));
}

namespace property = producer::property;
using producer::SdkRef;

// A bag naming a plug-in's type, and its name unless type_only.
Status PluginBag(producer::IJobFactory* factory, const producer::Plugin& plugin, bool type_only,
                 SdkRef<producer::IPropertyBag>& bag) {
    // Each step runs only while the status is still good, so the caller gets the status of the
    // step that failed.
    Status status = producer::CreateObject(factory, bag);
    if (status >= 0) {
        status = bag->SetString(property::kPluginType, plugin.type);
    }
    if (status >= 0 && !type_only) {
        status = bag->SetString(property::kPluginName, plugin.name);
    }
    return status;
}

// Fetches the pin of that name from the input: its InputPin into pin and
// its format interface into format.
template <typename Format>
Status FetchPin(producer::IMediaInput* input, const char* name, SdkRef<producer::IInputPin>& pin,
                SdkRef<Format>& format) {
    // Both interfaces are queried from this one object, so the format set through one belongs to
    // the pin that later takes the samples.
    SdkRef<producer::IBase> object;
    Status status = input->GetPropertyObject(name, object.out());
    if (status >= 0) {
        status = producer::QueryInterface(object.get(), pin);
    }
    if (status >= 0) {
        status = producer::QueryInterface(object.get(), format);
    }
    return status;
}

}  // namespace

SdkLibrary::SdkLibrary() {
    const std::string path = RealFolder() + "/tools/encsession.so";
    // RTLD_NOW resolves the library's undefined functions here, so a missing one shows as a load
    // error and not in the middle of a test. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        error_ = dlerror();
        return;
    }
    set_paths_ = reinterpret_cast<producer::SetDllAccessPathFn>(dlsym(module_, producer::kExportSetDllAccessPath));
    auto create = reinterpret_cast<producer::CreateJobFactoryFn>(dlsym(module_, producer::kExportCreateJobFactory));
    // The order matters: create is called only once both exports are known to be there. On any
    // failure factory_ ends up null, which is what loaded() tests, while module_ stays set for the
    // destructor to close.
    if (set_paths_ == nullptr || create == nullptr || create(&factory_) < 0) {
        error_ = "missing exports";
        factory_ = nullptr;
    }
}

SdkLibrary::~SdkLibrary() {
    // The factory's code lives in the module, so it is released before dlclose unmaps it. For the
    // same reason a DirectJob made from this library must be gone first.
    producer::ReleaseField(factory_);
    if (module_ != nullptr) {
        dlclose(module_);
    }
}

std::string SdkLibrary::RealFolder() { return ExecutableFolder() + "/real"; }

Status EventRecorder::OnEvent(std::int32_t event, std::int32_t, std::int32_t, std::int32_t) {
    // The caller is the thread that constructed the recorder, and so the DirectJob. The flag is
    // never cleared: one event on that thread is enough to set it for good.
    if (std::this_thread::get_id() == caller) {
        delivered_on_caller = true;
    }
    if (event == producer::kEventEncodingStarted) {
        ++started;
    } else if (event == producer::kEventEncodingFinished) {
        ++finished;
    }
    return producer::kOk;
}

// Builds the job from the inside out: event sink, input with its pins and prefilters, output
// profile, then the commit. The constructor reports failure only through setup_status_, so check
// that before calling Start.
DirectJob::DirectJob(SdkLibrary& sdk, const JobOptions& options) : sdk_(sdk), options_(options) {
    producer::IJobFactory* factory = sdk.factory();
    Status& status = setup_status_;
    // Keeps the first failure and tells whether everything so far has succeeded, not just this
    // step. The argument is evaluated before the call, so a plain row of steps still runs after a
    // failure; only the && chains and the ifs skip work. If SetRate fails, SetType is still
    // called, but its result cannot replace the earlier status.
    auto step = [&status](Status result) {
        if (status >= 0 && result < 0) {
            status = result;
        }
        return status >= 0;
    };
    if (!step(producer::CreateObject(factory, job_))) {
        return;
    }
    {
        SdkRef<producer::IJobEventSource> source;
        if (step(job_->GetEventSource(source.out()))) {
            // The job is given a plain pointer to a member. events_ is declared before job_, so it
            // is destroyed after it, and the destructor releases the job earlier still.
            step(source->Subscribe(&events_));
        }
    }

    {
        SdkRef<producer::IPropertyBag> input_bag;
        SdkRef<producer::IMediaInput> input;
        if (step(PluginBag(factory, producer::kMediaSinkInput, true, input_bag)) &&
            step(producer::BuildObject(factory, input_bag.get(), input)) && step(job_->SetInput(input.get()))) {
            if (options_.audio) {
                SdkRef<producer::IAudioPinFormat> format;
                if (step(FetchPin(input.get(), property::kAudioInputPin, audio_pin_, format))) {
                    step(format->SetRate(options_.sample_rate));
                    step(format->SetType(producer::kAudioSamplePcm16));
                    step(format->SetChannels(options_.channel_code));
                }
            }
            if (options_.video) {
                SdkRef<producer::IVideoPinFormat> format;
                if (step(FetchPin(input.get(), property::kVideoInputPin, video_pin_, format))) {
                    step(format->SetSize(options_.width, options_.height));
                    step(format->SetType(options_.video_type));
                    step(format->SetRate(options_.fps));
                }
            }
            // Pass 0 is the black level prefilter for video, pass 1 the gain for audio. An
            // audio-only job skips pass 0 and gets the gain alone, even at 0 dB.
            for (int which = 0; which < 2 && status >= 0; ++which) {
                const bool black = which == 0;
                if ((black && (!options_.video || !options_.black_level)) || (!black && !options_.audio)) {
                    continue;
                }
                SdkRef<producer::IPropertyBag> bag;
                SdkRef<producer::IPrefilter> prefilter;
                const producer::Plugin& plugin = black ? producer::kBlackLevelPrefilter : producer::kAudioGainPrefilter;
                if (step(PluginBag(factory, plugin, false, bag)) &&
                    step(producer::BuildObject(factory, bag.get(), prefilter))) {
                    if (!black) {
                        step(prefilter->SetDouble(property::kGain, options_.gain_db));
                    }
                    step(input->AddPrefilter(prefilter.get()));
                }
            }
        }
    }
    // Leaves here because the first step of the next block would call BuildObject even after a
    // failure.
    if (status < 0) {
        return;
    }

    {
        SdkRef<producer::IOutputProfile> profile;
        SdkRef<producer::IPropertyBag> destination_bag;
        SdkRef<producer::IDestination> destination;
        SdkRef<producer::IMediaProfile> media;
        SdkRef<producer::IAudienceEnumerator> audiences;
        SdkRef<producer::IAudience> audience;
        // One chain, in which each call needs the one before it: the filename must be in the bag
        // before the destination is built from it, and the audience list loaded before an audience
        // is picked.
        if (step(producer::BuildObject(factory, nullptr, profile)) && step(job_->AddOutputProfile(profile.get())) &&
            step(PluginBag(factory, producer::kFileDestination, false, destination_bag)) &&
            step(destination_bag->SetString(property::kFilename, options_.filename.c_str())) &&
            step(producer::BuildObject(factory, destination_bag.get(), destination)) &&
            step(profile->AddDestination(destination.get())) && step(producer::BuildObject(factory, nullptr, media)) &&
            step(profile->SetMediaProfile(media.get())) &&
            step(media->SetString(property::kVideoMode, options_.video_mode)) &&
            step(media->SetString(property::kAudioMode, options_.audio_mode)) &&
            step(producer::CreateObject(factory, audiences)) && step(audiences->Load(producer::kAudienceDefinitions)) &&
            step(audiences->GetAudience(static_cast<producer::Count>(options_.audience), audience.out(), 0)) &&
            step(media->AddAudience(audience.get()))) {
            for (producer::Count k = 0; k < audience->GetStreamCount() && status >= 0; ++k) {
                SdkRef<producer::IStreamSettings> stream;
                const char* type = nullptr;
                if (step(audience->GetStream(k, stream.out())) &&
                    step(stream->GetString(property::kPluginType, &type))) {
                    // Latency, key frame interval and codec go to video streams only; the
                    // complexity below is set on every stream.
                    if (std::strcmp(type, producer::kVideoStreamType) == 0) {
                        step(stream->SetDouble(property::kMaxStartupLatency, options_.startup_latency_s));
                        step(stream->SetDouble(property::kMaxKeyFrameInterval, options_.key_frame_interval_s));
                        if (options_.video_codec != nullptr) {
                            step(stream->SetString(property::kCodec, options_.video_codec));
                        }
                    }
                    step(stream->SetString(property::kEncodingComplexity, options_.complexity));
                }
            }
        }
    }
    if (status < 0) {
        return;
    }
    SdkRef<producer::IBase> committed;  // what the commit gives is not kept
    // Commit comes after everything has been attached to the job. If it fails, its status is the
    // one kept, whatever the allocator's creation gives.
    step(job_->Commit(committed.out()));
    committed.Reset();
    step(producer::CreateObject(factory, allocator_));
}

DirectJob::~DirectJob() { Release(); }

// Runs again from the destructor after an explicit call, then on references already reset. Start
// and the Send methods go through these references, so none may be called afterwards.
void DirectJob::Release() {
    job_.Reset();
    audio_pin_.Reset();
    video_pin_.Reset();
    allocator_.Reset();
}

Status DirectJob::Start() { return job_->Start(0); }

Status DirectJob::Send(producer::IInputPin* pin, const void* data, std::uint32_t size, std::int64_t start_ms,
                       std::int64_t end_ms, std::uint32_t flags) {
    SdkRef<producer::IMediaSample> sample;
    Status status = allocator_->GetSample(size, sample.out());
    if (status < 0) {
        return status;
    }
    // An end of stream sends a null pointer with size 0, so there is nothing to copy.
    if (size > 0) {
        std::memcpy(sample->GetBuffer(), data, size);
    }
    if (flags != 0) {
        sample->SetFlags(flags);
    }
    status = sample->SetTime(start_ms, end_ms);
    if (status >= 0) {
        status = pin->EncodeSample(sample.get());
    }
    return status;
}

Status DirectJob::SendFrame(int index) {
    return SendVideo(test_media::PatternFrame(options_.width, options_.height, index));
}

Status DirectJob::SendVideo(const std::vector<std::uint8_t>& frame) {
    // Cut to whole milliseconds: 30 fps gives 33, 12.5 fps gives 80. The clock moves on by the
    // same value, so frame 3 at 30 fps starts at 99 ms, and it stays put when a frame is refused.
    const auto duration = static_cast<std::int64_t>(1000.0 / options_.fps);
    const Status status =
        Send(video_pin_.get(), frame.data(), static_cast<std::uint32_t>(frame.size()), video_ms_, video_ms_ + duration);
    if (status >= 0) {
        video_ms_ += duration;
    }
    return status;
}

Status DirectJob::SendAudio(int sample_count, double hertz, double amplitude) {
    const int channels = options_.channel_code == producer::kChannelCodeStereo ? 2 : 1;
    const std::vector<std::int16_t> pcm =
        test_media::Tone(sample_count, hertz, amplitude, channels, options_.sample_rate, audio_samples_);
    // Times from the running sample count, so that short blocks add up.
    const std::int64_t start = audio_samples_ * 1000 / options_.sample_rate;
    // With blocks of 1024 at 44100 Hz the times run 0-23, 23-46, 46-69. After ten blocks the end
    // is 232 ms, where adding up 23 each time would give 230.
    const std::int64_t end = (audio_samples_ + sample_count) * 1000 / options_.sample_rate;
    const Status status = Send(audio_pin_.get(), pcm.data(), static_cast<std::uint32_t>(pcm.size() * 2), start, end);
    // A refused block leaves both counters alone, so the next one takes its place in time.
    // SendVideo keeps separate counters, so two threads can feed one pin each without sharing
    // them.
    if (status >= 0) {
        audio_samples_ += sample_count;
        audio_ms_ = end;
    }
    return status;
}

Status DirectJob::EndStream(producer::IInputPin* pin) {
    // Any pin other than the audio pin counts as video. The ended flag is set before the send, so
    // End does not repeat an end of stream that failed.
    const bool audio = pin == audio_pin_.get();
    (audio ? audio_ended_ : video_ended_) = true;
    // The stream ends where its last accepted block or frame ended. Only SendAudio and SendVideo
    // move these clocks; samples given straight to Send do not.
    const std::int64_t at_ms = audio ? audio_ms_ : video_ms_;
    return Send(pin, nullptr, 0, at_ms, at_ms + 50, producer::kSampleEndOfStream);
}

Status DirectJob::End() {
    Status status = producer::kOk;
    if (audio_pin_ && !audio_ended_) {
        status = EndStream(audio_pin_.get());
    }
    // The video pin is ended even if the audio one failed, and the first failure is returned. A
    // pin the job was built without is null and is skipped.
    if (video_pin_ && !video_ended_) {
        const Status video = EndStream(video_pin_.get());
        if (status >= 0) {
            status = video;
        }
    }
    return status;
}

}  // namespace sdk_driver
