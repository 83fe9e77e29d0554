/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the encoding job reports of its own run (producer_vocabulary.h): the
 * SDK's own words for a failure that the library met, and, once the job has
 * finished, what it took but left out of the file. An SDK that does not
 * answer a name reports nothing of it: no words, nothing left out.
 */
#ifndef VANTROPEU_SDK_JOB_REPORT_H
#define VANTROPEU_SDK_JOB_REPORT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "producer_sdk.h"

namespace job_report {

// The SDK's words for the failure that ended an encode or its start. The
// first failure of an encode that came with words keeps them, so that a host
// thread that saw the failure reads a text that no longer changes; the
// reading never blocks.
class FailureReason {
public:
    static constexpr std::size_t kBytes = 1024;  // longer words are cut

    // Asks the job, which the caller holds, for its words on the failure just
    // met (or the object that refused a value, which may have words of its
    // own); writes them as the trace "SDK: <words>" and keeps them unless
    // words are kept already.
    void Ask(producer::IPropertyBag* job_or_object);
    // Keeps words that the library has from elsewhere (the system's loader
    // on an SDK it could not load), unless words are kept already.
    void Keep(const char* words);
    // The words kept, or "".
    const char* Text() const;
    // Forgets the words; only while no writer of an encode runs.
    void Forget();

private:
    enum State { kEmpty, kWriting, kKept };
    std::atomic<int> state_{kEmpty};
    char text_[kBytes] = {};
};

// What the job left out, as it answers once it has finished.
struct Losses {
    std::int64_t frames_skipped_for_rate;
    std::int64_t audio_sample_frames_left_out;
};

// Asks the finished job, which the caller holds; 0 for what it does not
// answer, or answers with a count below 0.
Losses AskLosses(producer::IEncodingJob* job);

}  // namespace job_report

#endif
