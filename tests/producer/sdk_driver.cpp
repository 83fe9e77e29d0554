#include "sdk_driver.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "test_media.h"

namespace sdk_driver {

namespace {

std::string ExecutableFolder() {
    char path[PATH_MAX + 1] = {0};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return text.substr(0, text.find_last_of('/'));
}

template <typename T>
void ReleaseRef(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// A bag naming a plug-in.
producer::IPropertyBag* PluginBag(producer::IJobFactory* factory, const char* type, const char* name) {
    producer::IPropertyBag* bag = nullptr;
    if (producer::CreateObject(factory, &bag) < 0) {
        return nullptr;
    }
    bag->SetString("pluginType", type);
    if (name != nullptr) {
        bag->SetString("pluginName", name);
    }
    return bag;
}

}  // namespace

SdkLibrary::SdkLibrary() {
    const std::string path = RealFolder() + "/tools/encsession.so";
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        error_ = dlerror();
        return;
    }
    set_paths_ = reinterpret_cast<producer::SetDllAccessPathFn>(dlsym(module_, producer::kExportSetDllAccessPath));
    auto create = reinterpret_cast<producer::CreateJobFactoryFn>(dlsym(module_, producer::kExportCreateJobFactory));
    if (set_paths_ == nullptr || create == nullptr || create(&factory_) < 0) {
        error_ = "missing exports";
        factory_ = nullptr;
    }
}

SdkLibrary::~SdkLibrary() {
    ReleaseRef(factory_);
    if (module_ != nullptr) {
        dlclose(module_);
    }
}

std::string SdkLibrary::RealFolder() { return ExecutableFolder() + "/real"; }

Status EventRecorder::QueryInterface(const producer::Guid* iid, void** out) {
    if (out == nullptr) {
        return producer::kNullPointer;
    }
    if (iid != nullptr && *iid == producer::IJobEventSink::kIid) {
        AddRef();
        *out = this;
        return producer::kOk;
    }
    return producer::kFail;
}

Status EventRecorder::OnEvent(std::int32_t event, std::int32_t, std::int32_t, std::int32_t) {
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

DirectJob::DirectJob(SdkLibrary& sdk, const JobOptions& options) : sdk_(sdk), options_(options) {
    producer::IJobFactory* factory = sdk.factory();
    Status& status = setup_status_;
    auto step = [&status](Status result) {
        if (status >= 0 && result < 0) {
            status = result;
        }
        return status >= 0;
    };
    if (!step(producer::CreateObject(factory, &job_))) {
        return;
    }
    producer::IJobEventSource* source = nullptr;
    if (step(job_->GetEventSource(&source))) {
        step(source->Subscribe(&events_));
        source->Release();
    }

    producer::IPropertyBag* input_bag = PluginBag(factory, "mediaSinkInput", nullptr);
    producer::IMediaInput* input = nullptr;
    if (step(input_bag != nullptr ? 0 : producer::kFail) &&
        step(producer::BuildObject(factory, input_bag, &input)) &&
        step(job_->SetInput(input))) {
        if (options_.audio) {
            producer::IBase* pin = nullptr;
            producer::IAudioPinFormat* format = nullptr;
            if (step(input->GetPropertyObject("audioInputPin", &pin)) &&
                step(producer::QueryInterface(pin, &audio_pin_)) &&
                step(producer::QueryInterface(pin, &format))) {
                step(format->SetRate(options_.sample_rate));
                step(format->SetType(1032));
                step(format->SetChannels(options_.channel_code));
            }
            ReleaseRef(format);
            ReleaseRef(pin);
        }
        if (options_.video) {
            producer::IBase* pin = nullptr;
            producer::IVideoPinFormat* format = nullptr;
            if (step(input->GetPropertyObject("videoInputPin", &pin)) &&
                step(producer::QueryInterface(pin, &video_pin_)) &&
                step(producer::QueryInterface(pin, &format))) {
                step(format->SetSize(options_.width, options_.height));
                step(format->SetType(3));
                step(format->SetRate(options_.fps));
            }
            ReleaseRef(format);
            ReleaseRef(pin);
        }
        for (int which = 0; which < 2 && status >= 0; ++which) {
            const bool black = which == 0;
            if ((black && (!options_.video || !options_.black_level)) || (!black && !options_.audio)) {
                continue;
            }
            producer::IPropertyBag* bag =
                black ? PluginBag(factory, "blackLevelPrefilter", "rn-prefilter-blacklevel")
                      : PluginBag(factory, "audioGainPrefilter", "rn-prefilter-audiogain");
            producer::IPrefilter* prefilter = nullptr;
            if (step(producer::BuildObject(factory, bag, &prefilter))) {
                if (!black) {
                    step(prefilter->SetDouble("gain", options_.gain_db));
                }
                step(input->AddPrefilter(prefilter));
            }
            ReleaseRef(prefilter);
            ReleaseRef(bag);
        }
    }
    ReleaseRef(input);
    ReleaseRef(input_bag);
    if (status < 0) {
        return;
    }

    producer::IOutputProfile* profile = nullptr;
    producer::IPropertyBag* destination_bag = PluginBag(factory, "fileDestination", "rn-file-realmedia");
    producer::IDestination* destination = nullptr;
    producer::IMediaProfile* media = nullptr;
    producer::IAudienceEnumerator* audiences = nullptr;
    producer::IAudience* audience = nullptr;
    if (step(producer::BuildObject(factory, nullptr, &profile)) &&
        step(job_->AddOutputProfile(profile)) && step(destination_bag->SetString("filename", options_.filename.c_str())) &&
        step(producer::BuildObject(factory, destination_bag, &destination)) &&
        step(profile->AddDestination(destination)) &&
        step(producer::BuildObject(factory, nullptr, &media)) &&
        step(profile->SetMediaProfile(media)) && step(media->SetString("videoMode", options_.video_mode)) &&
        step(media->SetString("audioMode", options_.audio_mode)) &&
        step(producer::CreateObject(factory, &audiences)) &&
        step(audiences->Load("audiences")) &&
        step(audiences->GetAudience(static_cast<producer::Count>(options_.audience), &audience, 0)) &&
        step(media->AddAudience(audience))) {
        for (producer::Count k = 0; k < audience->GetStreamCount() && status >= 0; ++k) {
            producer::IStreamSettings* stream = nullptr;
            const char* type = nullptr;
            if (step(audience->GetStream(k, &stream)) && step(stream->GetString("pluginType", &type))) {
                if (std::strcmp(type, "videoStream") == 0) {
                    step(stream->SetDouble("maxStartupLatency", options_.startup_latency_s));
                    step(stream->SetDouble("maxKeyFrameInterval", options_.key_frame_interval_s));
                }
                step(stream->SetString("encodingComplexity", options_.complexity));
            }
            ReleaseRef(stream);
        }
    }
    ReleaseRef(audience);
    ReleaseRef(audiences);
    ReleaseRef(media);
    ReleaseRef(destination);
    ReleaseRef(destination_bag);
    ReleaseRef(profile);
    if (status < 0) {
        return;
    }
    producer::IBase* committed = nullptr;
    if (step(job_->Commit(&committed))) {
        committed->Release();
    }
    step(producer::CreateObject(factory, &allocator_));
}

DirectJob::~DirectJob() { Release(); }

void DirectJob::Release() {
    ReleaseRef(job_);
    ReleaseRef(audio_pin_);
    ReleaseRef(video_pin_);
    ReleaseRef(allocator_);
}

Status DirectJob::Start() { return job_->Start(0); }

Status DirectJob::Send(producer::IInputPin* pin, const void* data, std::uint32_t size, std::int64_t start_ms,
                       std::int64_t end_ms, std::uint32_t flags) {
    producer::IMediaSample* sample = nullptr;
    Status status = allocator_->GetSample(size, &sample);
    if (status < 0) {
        return status;
    }
    if (size > 0) {
        std::memcpy(sample->GetBuffer(), data, size);
    }
    if (flags != 0) {
        sample->SetFlags(flags);
    }
    status = sample->SetTime(start_ms, end_ms);
    if (status >= 0) {
        status = pin->EncodeSample(sample);
    }
    sample->Release();
    return status;
}

Status DirectJob::SendFrame(int index) {
    const std::vector<std::uint8_t> frame = test_media::PatternFrame(options_.width, options_.height, index);
    const auto duration = static_cast<std::int64_t>(1000.0 / options_.fps);
    const Status status = Send(video_pin_, frame.data(), static_cast<std::uint32_t>(frame.size()), video_ms_,
                               video_ms_ + duration);
    if (status >= 0) {
        video_ms_ += duration;
    }
    return status;
}

Status DirectJob::SendAudio(int sample_count, double hertz, double amplitude) {
    const int channels = options_.channel_code == 6 ? 2 : 1;
    const std::vector<std::int16_t> pcm =
        test_media::Tone(sample_count, hertz, amplitude, channels, options_.sample_rate, audio_samples_);
    // Times from the running sample count, so that short blocks add up.
    const std::int64_t start = audio_samples_ * 1000 / options_.sample_rate;
    const std::int64_t end = (audio_samples_ + sample_count) * 1000 / options_.sample_rate;
    const Status status = Send(audio_pin_, pcm.data(), static_cast<std::uint32_t>(pcm.size() * 2), start, end);
    if (status >= 0) {
        audio_samples_ += sample_count;
        audio_ms_ = end;
    }
    return status;
}

Status DirectJob::End() {
    Status status = producer::kOk;
    if (audio_pin_ != nullptr) {
        status = Send(audio_pin_, nullptr, 0, audio_ms_, audio_ms_ + 50, producer::kSampleEndOfStream);
    }
    if (video_pin_ != nullptr) {
        const Status video = Send(video_pin_, nullptr, 0, video_ms_, video_ms_ + 50, producer::kSampleEndOfStream);
        if (status >= 0) {
            status = video;
        }
    }
    return status;
}

}  // namespace sdk_driver
