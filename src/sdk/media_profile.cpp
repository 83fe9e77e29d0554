/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The media profile, the audience and the commit of the job:
 * SetupMediaProfile, SetupAudiences and SetupJob.
 */
#include <cstring>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "job_report.h"
#include "names.h"
#include "producer_sdk.h"
#include "producer_vocabulary.h"
#include "sdk_ref.h"

using producer::SdkRef;
using producer::Status;
namespace property = producer::property;

namespace {

constexpr std::size_t kAudienceNameBytes = 64;

// Hands the video codec a host chose to a video stream, through the SDK's
// own property: an SDK that states no codec has none to choose, one that
// refuses the name is asked for its words, and one that takes it must then
// state it, else the host's choice would be lost without a word. Returns
// the status, with the failure code in `code` (0 on success).
Status ChooseVideoCodec(producer::IStreamSettings* stream, const char* codec, job_report::FailureReason& reason,
                        unsigned int& code) {
    code = 0;
    const char* stated = nullptr;
    if (stream->GetString(property::kCodec, &stated) < 0 || stated == nullptr) {
        trace::Format(260, "SetupAudiences: the SDK states no video codec, %s cannot be chosen!", codec);
        code = error_code::kVideoCodecNotStated;
        return producer::kFail;
    }
    const Status status = stream->SetString(property::kCodec, codec);
    if (status < 0) {
        reason.Ask(stream);
        trace::Format(260, "SetupAudiences: the SDK refused the video codec %s!", codec);
        code = error_code::kVideoCodecRefused;
        return status;
    }
    // The text read before may be gone with the set: read it afresh.
    stated = nullptr;
    if (stream->GetString(property::kCodec, &stated) < 0) {
        stated = nullptr;
    }
    if (stated == nullptr || !sdk_names::EqualIgnoringCase(stated, codec)) {
        trace::Format(260, "SetupAudiences: the SDK took the video codec %s but states %s!", codec,
                      stated != nullptr ? stated : "none");
        code = error_code::kVideoCodecNotTaken;
        return producer::kFail;
    }
    trace::Format(260, "SetupAudiences: video codec %s", codec);
    return status;
}

}  // namespace

int CVantrope::SetupMediaProfile() {
    auto fail = [this](unsigned int code, Status status) {
        shared::Store(m_last_error, code);
        return status;
    };
    SdkRef<producer::IOutputProfile> output_profile;
    SdkRef<producer::IMediaProfile> media_profile;
    Status status = m_job->GetOutputProfile(0, output_profile.out());
    if (status >= 0) {
        status = producer::BuildObject(m_job_factory, nullptr, media_profile);
    }
    if (status >= 0) status = output_profile->SetMediaProfile(media_profile.get());
    const char* value = nullptr;
    if (status >= 0) status = media_profile->GetString(property::kVideoMode, &value);
    if (status < 0) return fail(error_code::kMediaProfile, status);

    status = media_profile->SetString(property::kVideoMode, sdk_names::VideoModeFor(m_picture_quality));
    if (status < 0) return fail(error_code::kVideoModeSet, status);
    status = media_profile->GetString(property::kAudioMode, &value);
    if (status < 0) return fail(error_code::kAudioModeGet, status);
    return media_profile->SetString(property::kAudioMode, producer::audio_mode::kMusic);
}

int CVantrope::SetupAudiences() {
    auto fail = [this](unsigned int code, Status status) {
        shared::Store(m_last_error, code);
        return status;
    };
    SdkRef<producer::IOutputProfile> output_profile;
    Status status = m_job->GetOutputProfile(0, output_profile.out());
    if (status < 0) return fail(error_code::kAudiencesOutputProfile, status);
    SdkRef<producer::IMediaProfile> media_profile;
    status = output_profile->GetMediaProfile(media_profile.out());
    if (status < 0) return fail(error_code::kAudiencesMediaProfile, status);
    SdkRef<producer::IAudienceEnumerator> enumerator;
    status = producer::CreateObject(m_job_factory, enumerator);
    if (status < 0) return fail(error_code::kAudiencesEnumerator, status);
    // A failed load is no failure: there are no definitions to search.
    producer::Count count = 0;
    if (enumerator->Load(producer::kAudienceDefinitions) >= 0) {
        count = enumerator->GetCount();
    }

    producer::Count chosen = producer::kDefaultAudienceIndex;
    if (m_audience[0] != 0) {
        chosen = 0;  // whatever ends the search without a match
        char wanted[kAudienceNameBytes] = {0};
        // A name cut short could match another audience: the step fails.
        if (platform::ToAnsi(m_audience, wanted, sizeof wanted) == 0) {
            trace::WriteAscii("SetupAudiences: the audience name does not fit in 64 bytes of the ANSI code page!");
            return fail(error_code::kAudienceUnconvertible, producer::kFail);
        }
        for (producer::Count i = 0; i < count; ++i) {
            SdkRef<producer::IAudience> audience;
            if (enumerator->GetAudience(i, audience.out(), 0) < 0) {
                break;
            }
            const char* name = nullptr;
            if (audience->GetString(property::kName, &name) < 0) {
                break;
            }
            if (name != nullptr && sdk_names::EqualIgnoringCase(name, wanted)) {
                chosen = i;
                break;
            }
        }
    }

    {
        SdkRef<producer::IAudience> audience;
        status = enumerator->GetAudience(chosen, audience.out(), 0);
        if (status < 0) return fail(error_code::kAudienceGet, status);
        status = media_profile->AddAudience(audience.get());
        if (status < 0) return fail(error_code::kAudienceAdd, status);
    }

    // Tune every stream of every audience; the first failure ends both loops.
    const producer::Count audiences = media_profile->GetAudienceCount();
    for (producer::Count j = 0; j < audiences && status >= 0; ++j) {
        SdkRef<producer::IAudience> audience;
        status = media_profile->GetAudience(j, audience.out());
        if (status < 0) break;
        const producer::Count streams = audience->GetStreamCount();
        for (producer::Count k = 0; k < streams && status >= 0; ++k) {
            SdkRef<producer::IStreamSettings> stream;
            status = audience->GetStream(k, stream.out());
            if (status < 0) break;
            const char* plugin_type = nullptr;
            status = stream->GetString(property::kPluginType, &plugin_type);
            if (status < 0) break;
            const bool video = plugin_type != nullptr && std::strcmp(plugin_type, producer::kVideoStreamType) == 0;
            if (video) {
                status = stream->SetDouble(property::kMaxStartupLatency, 4.0);
                if (status < 0) break;
                status = stream->SetDouble(property::kMaxKeyFrameInterval, 10.0);
                if (status < 0) break;
            }
            status = stream->SetString(property::kEncodingComplexity, producer::complexity::kLow);
            if (status >= 0 && video && m_video_codec[0] != 0) {
                unsigned int code = 0;
                status = ChooseVideoCodec(stream.get(), m_video_codec, *m_failure_reason, code);
                if (status < 0) return fail(code, status);
            }
        }
    }
    return status;
}

int CVantrope::SetupJob() {
    SdkRef<producer::IBase> committed;
    const Status status = m_job->Commit(committed.out());
    if (status < 0) {
        shared::Store(m_last_error, error_code::kJobCommit);
    }
    return status;
}
