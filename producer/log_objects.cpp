/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "log_objects.h"

#include "sdk_log.h"
#include "sdk_paths.h"

namespace encsession {

// Passes the host's log calls on to the shared sdk_log, so neither class holds state of its own.
Status LogSystem::Shutdown() {
    sdk_log::Close();
    return producer::kOk;
}

Status LogSystem::SetPath(const char* path) {
    if (path == nullptr) {
        return producer::kNullPointer;
    }
    sdk_log::SetFolder(sdk_paths::ResolveInReal(path));
    return producer::kOk;
}

Status LogWriter::Init(std::int32_t /*option*/) {
    if (sdk_log::Open()) {
        sdk_log::Info("log opened");
    }
    return producer::kOk;
}

Status LogWriter::Stop() {
    // Writes a line but leaves the log open; closing is up to Shutdown.
    sdk_log::Info("log stopped");
    return producer::kOk;
}

}  // namespace encsession
