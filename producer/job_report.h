/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What an encoding job reports of its own run, for the host to read through
 * the job's properties: its latest failure in the SDK's own words, and the
 * media it took but left out of the file. The job and its encode session
 * share it; any thread may write or read it at any time. A reason's text,
 * once handed out, stays valid for as long as the report: a later failure
 * adds its own text instead of overwriting it.
 */
#ifndef VANTROPEU_PRODUCER_JOB_REPORT_H
#define VANTROPEU_PRODUCER_JOB_REPORT_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace encsession {

class JobReport {
public:
    void RecordFailure(const std::string& reason);
    // A failure noticed by the SDK's own checks: logged, then recorded.
    void LogFailure(const std::string& reason);
    // The latest failure's reason; "" while nothing failed.
    const char* failure_reason() const;

    void SetFramesSkippedForRate(std::int64_t frames) { frames_skipped_for_rate_.store(frames); }
    void AddAudioSampleFramesLeftOut(std::int64_t sample_frames) { audio_sample_frames_left_out_ += sample_frames; }
    std::int64_t frames_skipped_for_rate() const { return frames_skipped_for_rate_.load(); }
    std::int64_t audio_sample_frames_left_out() const { return audio_sample_frames_left_out_.load(); }

private:
    mutable std::mutex mutex_;
    std::deque<std::string> reasons_;  // a deque keeps the texts in place as it grows
    std::atomic<std::int64_t> frames_skipped_for_rate_{0};
    std::atomic<std::int64_t> audio_sample_frames_left_out_{0};
};

}  // namespace encsession

#endif
