/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The encoding job: its input, its output profile, its event subscribers
 * and, once started, its encode session.
 *
 * commit checks that the job is complete: an input with at least one pin,
 * every pin's format complete; exactly one output profile holding exactly
 * one destination and a media profile with exactly one audience. start
 * needs a committed job and runs once.
 *
 * The job answers what it reports of its run (job_report.h) as computed
 * properties, from any thread: "failureReason" (GetString),
 * "framesSkippedForRate" and "audioSampleFramesLeftOut" (GetFlag, final
 * once the job has delivered its "encoding finished" event).
 */
#ifndef VANTROPEU_PRODUCER_ENCODING_JOB_H
#define VANTROPEU_PRODUCER_ENCODING_JOB_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encode_session.h"
#include "event_hub.h"
#include "input_objects.h"
#include "job_report.h"
#include "profile_objects.h"
#include "property_bag_object.h"

namespace encsession {

class JobEventSource final : public SdkObject<JobEventSource, producer::IJobEventSource> {
public:
    explicit JobEventSource(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}

    Status VT_STDCALL Subscribe(producer::IJobEventSink* sink) override { return hub_->Subscribe(sink); }
    Status VT_STDCALL Unsubscribe(producer::IJobEventSink* sink) override { return hub_->Unsubscribe(sink); }

private:
    ~JobEventSource() = default;
    const std::shared_ptr<EventHub> hub_;
};

class EncodingJob final : public PropertyBagObject<producer::IEncodingJob, EncodingJob> {
public:
    EncodingJob() : events_(std::make_shared<EventHub>()), report_(std::make_shared<JobReport>()) {}

    Status VT_STDCALL Start(std::int32_t reserved) override;
    Status VT_STDCALL GetInput(producer::IMediaInput** input) override;
    Status VT_STDCALL SetInput(producer::IMediaInput* input) override;
    Status VT_STDCALL AddOutputProfile(producer::IOutputProfile* profile) override;
    Status VT_STDCALL GetOutputProfile(producer::Count index, producer::IOutputProfile** profile) override;
    Status VT_STDCALL Commit(producer::IBase** result) override;
    Status VT_STDCALL GetEventSource(producer::IJobEventSource** source) override;

private:
    ~EncodingJob() = default;

    // The settings of a complete job; an empty text in *why otherwise.
    bool GatherSettings(SessionSettings& settings, std::string& why) const;

    std::optional<std::int32_t> ComputedFlag(const std::string& name) override;
    const char* ComputedText(const std::string& name) override;

    std::mutex mutex_;
    SdkRef<MediaInput> input_;
    std::vector<SdkRef<OutputProfile>> profiles_;
    bool committed_ = false;
    bool started_ = false;
    const std::shared_ptr<EventHub> events_;
    const std::shared_ptr<JobReport> report_;
    std::shared_ptr<EncodeSession> session_;
};

}  // namespace encsession

#endif
