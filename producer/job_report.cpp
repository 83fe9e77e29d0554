/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "job_report.h"

#include "sdk_log.h"

namespace encsession {

// Collects failure reasons under a mutex and hands out the latest, skipping one equal to its
// predecessor.
void JobReport::RecordFailure(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Failures A, A, B, A are kept as A, B, A.
    if (reasons_.empty() || reasons_.back() != reason) {
        reasons_.push_back(reason);
    }
}

void JobReport::LogFailure(const std::string& reason) {
    sdk_log::Error(reason);
    sdk_log::TakeLatestError();  // recorded here already
    RecordFailure(reason);
}

const char* JobReport::failure_reason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The pointer outlives the lock because entries are not changed or removed.
    return reasons_.empty() ? "" : reasons_.back().c_str();
}

}  // namespace encsession
