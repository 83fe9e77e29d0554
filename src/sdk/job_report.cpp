/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "job_report.h"

#include <cstring>

#include "../base/trace.h"
#include "../platform/platform.h"
#include "producer_vocabulary.h"

namespace job_report {

// Collects the SDK's words for a failure and counts what a finished job left out. Ask traces an
// object's words and passes them to Keep, which holds the first ones until Forget; a null object,
// a failed query or empty text changes nothing.
void FailureReason::Ask(producer::IPropertyBag* job_or_object) {
    const char* words = nullptr;
    if (job_or_object == nullptr || job_or_object->GetString(producer::property::kFailureReason, &words) < 0 ||
        words == nullptr || words[0] == '\0') {
        return;
    }
    // The SDK's text is in the ANSI code page, as every text it takes.
    const platform::VtString line = platform::FromAnsi("SDK: ") + platform::FromAnsi(words);
    trace::Write(line.c_str());
    Keep(words);
}

void FailureReason::Keep(const char* words) {
    int empty = kEmpty;
    // Of several threads arriving together, one moves the state from kEmpty to kWriting and owns
    // text_; the others drop their words.
    if (words[0] != '\0' && state_.compare_exchange_strong(empty, kWriting)) {
        std::strncpy(text_, words, kBytes - 1);
        text_[kBytes - 1] = '\0';
        // Stored after the text is complete, so Text returns "" during the copy, not a
        // half-written string.
        state_.store(kKept);
    }
}

const char* FailureReason::Text() const { return state_.load() == kKept ? text_ : ""; }

void FailureReason::Forget() { state_.store(kEmpty); }

namespace {

std::int64_t CountAnswered(producer::IEncodingJob* job, const char* name) {
    std::int32_t count = 0;
    if (job->GetFlag(name, &count) < 0 || count < 0) {
        return 0;
    }
    return count;
}

}  // namespace

Losses AskLosses(producer::IEncodingJob* job) {
    if (job == nullptr) {
        return Losses{0, 0};
    }
    return Losses{CountAnswered(job, producer::property::kFramesSkippedForRate),
                  CountAnswered(job, producer::property::kAudioSampleFramesLeftOut)};
}

}  // namespace job_report
