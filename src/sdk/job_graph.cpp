/*
 * The encoding job, its event sink and its input graph.
 */
#include "../../include/vantropeu.h"
#include "producer_sdk.h"
#include "sample_event_sink.h"
#include "sdk_ref.h"

int CVantrope::CreateJob() { return producer::kFail; }
int CVantrope::SetupInput() { return producer::kFail; }
int CVantrope::SetupPrefilters() { return producer::kFail; }
int CVantrope::SetupDestination() { return producer::kFail; }

// Unsubscribes the sink from the job's events, whatever the result, and
// gives up the encoder's reference on it.
void CVantrope::ReleaseEventSink() {
    if (m_event_sink == nullptr) {
        return;
    }
    if (m_job != nullptr) {
        producer::SdkRef<producer::IJobEventSource> source;
        if (m_job->GetEventSource(source.out()) >= 0 && source) {
            source->Unsubscribe(m_event_sink);
        }
    }
    producer::ReleaseField(m_event_sink);
}
