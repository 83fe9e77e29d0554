/*
 * Loading the producer SDK, its search paths and log system, and Shutdown.
 */
#include "../../include/vantropeu.h"
#include "../platform/platform.h"
#include "producer_sdk.h"
#include "sdk_ref.h"

int CVantrope::SetupDLLPaths() { return producer::kFail; }

int CVantrope::InitializeLogSystem() { return producer::kFail; }

int CVantrope::Shutdown() {
    if (m_sdk_module != nullptr) {
        platform::FreeLibrary(m_sdk_module);
        m_sdk_module = nullptr;
    }
    return producer::kOk;
}
