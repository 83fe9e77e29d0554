/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The encoding job, its event sink and its input graph: CreateJob,
 * SetupInput, SetupPrefilters and SetupDestination. Local references live in
 * SdkRef holders, so every path gives them up; references kept in fields are
 * given up by Shutdown.
 */
#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "producer_sdk.h"
#include "producer_vocabulary.h"
#include "sample_event_sink.h"
#include "sdk_ref.h"

using producer::SdkRef;
using producer::Status;
namespace property = producer::property;

namespace {

// Builds the SDK's object graph for one encode: a job with an event sink, an input with audio and
// video pins formatted from the encoder's fields, prefilters on that input, and an output profile
// with a file destination. CreateJob comes first, since the other steps work on m_job; SetupInput
// comes before SetupPrefilters, which asks the job for its input again. A negative status ends a
// step and goes back to the caller. Many failures also store a code in m_last_error, but some,
// such as those in CreateJob, return the status alone.
constexpr int kPinOption = 1;

// Gives AddPrefilter the plugin to build and one failure code per coded step, so both prefilters
// share one routine yet report different codes. gain_code is read only when with_gain is true,
// which is why kBlackLevel can leave it 0.
struct PrefilterPlan {
    producer::Plugin plugin;
    bool with_gain;
    unsigned int bag_code;
    unsigned int type_code;
    unsigned int name_code;
    unsigned int build_code;
    unsigned int gain_code;
};

constexpr PrefilterPlan kBlackLevel = {producer::kBlackLevelPrefilter,
                                       false,
                                       error_code::kBlackLevelBag,
                                       error_code::kBlackLevelPluginType,
                                       error_code::kBlackLevelPluginName,
                                       error_code::kBlackLevelBuild,
                                       0};
constexpr PrefilterPlan kAudioGain = {producer::kAudioGainPrefilter,    true,
                                      error_code::kAudioGainBag,        error_code::kAudioGainPluginType,
                                      error_code::kAudioGainPluginName, error_code::kAudioGainBuild,
                                      error_code::kAudioGainValue};
constexpr double kAudioGain_dB = 6.0;

}  // namespace

int CVantrope::CreateJob() {
    SdkRef<producer::IEncodingJob> job;
    Status status = producer::CreateObject(m_job_factory, job);
    if (status < 0) {
        return status;
    }
    // Detach moves the reference from the holder to the field, so the job outlives this call. If a
    // later step here fails, m_job stays set and is left to the teardown.
    m_job = job.Detach();

    // The sink is stored and referenced before the subscription is tried, so ReleaseEventSink has
    // a reference to give up even when subscribing fails; m_event_sink_subscribed tells the two
    // cases apart.
    m_event_sink = new CSampleEventSink;
    m_event_sink->AddRef();

    SdkRef<producer::IJobEventSource> source;
    status = m_job->GetEventSource(source.out());
    if (status >= 0) {
        status = source->Subscribe(m_event_sink);
    }
    // Only a sink that was subscribed is unsubscribed at the teardown.
    m_event_sink_subscribed = status >= 0 ? 1 : 0;
    return status;
}

// Describes the input in a property bag, builds it from that bag and hands it to the job, then
// takes and formats a pin for each kind of media the encoder has. The bag must be filled before
// BuildObject, which reads it. A failure midway undoes nothing: the input may already be set on
// the job and a pin already kept in its field.
int CVantrope::SetupInput() {
    trace::WriteAscii("SetupInput.....in");
    auto fail = [this](unsigned int code, Status status) {
        shared::Store(m_last_error, code);
        return status;
    };

    SdkRef<producer::IPropertyBag> bag;
    Status status = producer::CreateObject(m_job_factory, bag);
    if (status < 0) return fail(error_code::kInputBag, status);
    status = bag->SetString(property::kPluginType, producer::kMediaSinkInput.type);
    if (status < 0) return fail(error_code::kInputPluginType, status);
    status = bag->SetFlag(property::kIsRealTime, 0);
    if (status < 0) return fail(error_code::kInputRealTime, status);
    SdkRef<producer::IMediaInput> input;
    status = producer::BuildObject(m_job_factory, bag.get(), input);
    if (status < 0) return fail(error_code::kInputBuild, status);
    status = m_job->SetInput(input.get());
    if (status < 0) return fail(error_code::kInputSetInput, status);
    const char* plugin_name = nullptr;
    status = input->GetString(property::kPluginName, &plugin_name);
    if (status < 0) return fail(error_code::kInputPluginName, status);

    if (m_has_audio != 0) {
        SdkRef<producer::IBase> pin_object;
        status = input->GetPropertyObject(property::kAudioInputPin, pin_object.out());
        if (status < 0) return fail(error_code::kAudioPinObject, status);
        SdkRef<producer::IInputPin> pin;
        status = producer::QueryInterface(pin_object.get(), pin);
        if (status < 0) return fail(error_code::kAudioPinQuery, status);
        // The field takes over the pin before its option is set, so a failure from here on leaves
        // m_audio_pin holding a reference. pin_object stays alive because the format interface is
        // queried from it below.
        m_audio_pin = pin.Detach();
        status = m_audio_pin->SetOption(kPinOption);
        if (status < 0) return fail(error_code::kAudioPinOption, status);
        SdkRef<producer::IAudioPinFormat> format;
        status = producer::QueryInterface(pin_object.get(), format);
        if (status < 0) return fail(error_code::kAudioFormatQuery, status);
        status = format->SetRate(m_sample_rate);
        if (status < 0) return fail(error_code::kAudioFormatRate, status);
        status = format->SetType(producer::kAudioSamplePcm16);
        if (status < 0) return fail(error_code::kAudioFormatType, status);
        // Any other channel count simply gets no channel setting.
        const int channel_code = m_audio_channels == 1   ? producer::kChannelCodeMono
                                 : m_audio_channels == 2 ? producer::kChannelCodeStereo
                                                         : 0;
        // 0 serves as the mark for "no setting", which relies on the mono and stereo codes being
        // nonzero. With 6 channels the code is 0, SetChannels is skipped and the step still
        // succeeds.
        if (channel_code != 0) {
            status = format->SetChannels(channel_code);
            if (status < 0) return fail(error_code::kAudioFormatChannels, status);
        }
    }

    if (m_has_video != 0) {
        SdkRef<producer::IBase> pin_object;
        status = input->GetPropertyObject(property::kVideoInputPin, pin_object.out());
        if (status < 0) return fail(error_code::kVideoPinObject, status);
        SdkRef<producer::IInputPin> pin;
        status = producer::QueryInterface(pin_object.get(), pin);
        if (status < 0) return fail(error_code::kVideoPinQuery, status);
        m_video_pin = pin.Detach();
        status = m_video_pin->SetOption(kPinOption);
        if (status < 0) return fail(error_code::kVideoPinOption, status);
        SdkRef<producer::IVideoPinFormat> format;
        status = producer::QueryInterface(pin_object.get(), format);
        if (status < 0) return fail(error_code::kVideoFormatQuery, status);
        // Checked before the SDK sees the size: 0 x 480 fails here with kFail and its own code,
        // while 1 x 1 passes on to SetSize.
        if (m_video_width < 1 || m_video_height < 1) {
            return fail(error_code::kVideoSizeInvalid, producer::kFail);
        }
        status = format->SetSize(m_video_width, m_video_height);
        if (status < 0) return fail(error_code::kVideoFormatSize, status);
        // Recorded only once SetSize has succeeded, so a refused size does not reach m_pin_width
        // and m_pin_height.
        m_pin_width = m_video_width;
        m_pin_height = m_video_height;
        // The layout of the host's pictures (SetVideoFormat).
        status = format->SetType(shared::Load(m_video_format) == VT_VIDEO_YUV420 ? producer::kVideoSampleYuv420
                                                                                 : producer::kVideoSampleRgb32);
        if (status < 0) return fail(error_code::kVideoFormatType, status);
        // The 32-bit rate widened exactly: 29.97f reaches the SDK as 29.969999313354492.
        status = format->SetRate(static_cast<double>(m_video_fps));
        if (status < 0) return fail(error_code::kVideoFormatRate, status);
    }

    input.Reset();
    bag.Reset();
    trace::WriteAscii("SetInputPin.........over");
    // This is the status of the last call made, not a fixed 0; success is any value that is not
    // negative.
    return status;
}

// Adds one prefilter to `input`; a coded failure stores its code.
static Status AddPrefilter(producer::IJobFactory* factory, producer::IMediaInput* input, const PrefilterPlan& plan,
                           unsigned int& last_error) {
    auto fail = [&last_error](unsigned int code, Status status) {
        shared::Store(last_error, code);
        return status;
    };
    SdkRef<producer::IPropertyBag> bag;
    Status status = producer::CreateObject(factory, bag);
    if (status < 0) return fail(plan.bag_code, status);
    status = bag->SetString(property::kPluginType, plan.plugin.type);
    if (status < 0) return fail(plan.type_code, status);
    status = bag->SetString(property::kPluginName, plan.plugin.name);
    if (status < 0) return fail(plan.name_code, status);
    SdkRef<producer::IPrefilter> prefilter;
    status = producer::BuildObject(factory, bag.get(), prefilter);
    if (status < 0) return fail(plan.build_code, status);
    // The gain is set on the built prefilter, not in the bag, and before it joins the input. If
    // the SDK refuses the value, the prefilter is not added.
    if (plan.with_gain) {
        status = prefilter->SetDouble(property::kGain, kAudioGain_dB);
        if (status < 0) return fail(plan.gain_code, status);
    }
    // A failure here returns its status without storing a code, so last_error keeps what it held
    // before.
    return input->AddPrefilter(prefilter.get());
}

// Asks the input itself whether it has video and audio, instead of using m_has_video and
// m_has_audio, so the prefilters follow what the input reports. The black-level one goes first,
// and its failure keeps the audio gain from being tried.
int CVantrope::SetupPrefilters() {
    SdkRef<producer::IMediaInput> input;
    Status status = m_job->GetInput(input.out());
    if (status < 0) {
        shared::Store(m_last_error, error_code::kPrefilterGetInput);
        return status;
    }
    std::int32_t has_video = 0;
    status = input->GetFlag(property::kHasVideo, &has_video);
    if (status < 0) {
        return status;
    }
    if (has_video != 0) {
        status = AddPrefilter(m_job_factory, input.get(), kBlackLevel, m_last_error);
    }
    // Without video, status still holds the successful flag query, so an input with audio alone
    // goes on to its gain.
    if (status >= 0) {
        std::int32_t has_audio = 0;
        status = input->GetFlag(property::kHasAudio, &has_audio);
        if (status >= 0 && has_audio != 0) {
            status = AddPrefilter(m_job_factory, input.get(), kAudioGain, m_last_error);
        }
    }
    return status;
}

// Each call runs only while status is not negative, so the first failure skips the rest and falls
// through to the releases. The profile joins the job before its destination is built; a later
// failure therefore leaves a profile without a destination on the job.
int CVantrope::SetupDestination() {
    SdkRef<producer::IOutputProfile> profile;
    SdkRef<producer::IPropertyBag> bag;
    SdkRef<producer::IDestination> destination;
    Status status = producer::BuildObject(m_job_factory, nullptr, profile);
    if (status >= 0) status = m_job->AddOutputProfile(profile.get());
    if (status >= 0) status = producer::CreateObject(m_job_factory, bag);
    if (status >= 0) status = bag->SetString(property::kPluginType, producer::kFileDestination.type);
    if (status >= 0) status = bag->SetString(property::kPluginName, producer::kFileDestination.name);
    // A path whose ANSI form does not fit would be cut short and the file
    // written under another name: the step fails instead.
    char file_name[260] = {0};
    // status is tested first, so after an earlier failure the path is not converted and that
    // failure's status is not replaced by kFail.
    if (status >= 0 && platform::ToAnsi(m_output_path, file_name, sizeof file_name) == 0) {
        shared::Store(m_last_error, error_code::kOutputPathUnconvertible);
        trace::WriteAscii("SetupDestination: the output path does not fit in 260 bytes of the ANSI code page!");
        status = producer::kFail;
    }
    if (status >= 0) status = bag->SetString(property::kFilename, file_name);
    if (status >= 0) {
        status = producer::BuildObject(m_job_factory, bag.get(), destination);
    }
    if (status >= 0) status = profile->AddDestination(destination.get());
    destination.Reset();
    bag.Reset();
    profile.Reset();
    return status;
}

// Unsubscribes the sink from the job's events, if it was subscribed,
// whatever the result, and gives up the encoder's reference on it.
void CVantrope::ReleaseEventSink() {
    if (m_event_sink == nullptr) {
        return;
    }
    // Unsubscribing goes through the job, so this must run while m_job is still held; with a null
    // job that step is skipped and only the reference is given up. CreateJob did not keep the
    // event source, so it is asked for again.
    if (m_job != nullptr && m_event_sink_subscribed != 0) {
        producer::SdkRef<producer::IJobEventSource> source;
        if (m_job->GetEventSource(source.out()) >= 0 && source) {
            source->Unsubscribe(m_event_sink);
        }
    }
    // Cleared even if unsubscribing failed, so it is not tried a second time.
    m_event_sink_subscribed = 0;
    producer::ReleaseField(m_event_sink);
}
