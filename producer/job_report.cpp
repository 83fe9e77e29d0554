#include "job_report.h"

namespace encsession {

void JobReport::RecordFailure(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reasons_.empty() || reasons_.back() != reason) {
        reasons_.push_back(reason);
    }
}

const char* JobReport::failure_reason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reasons_.empty() ? "" : reasons_.back().c_str();
}

}  // namespace encsession
