/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Loading the producer SDK from the "real" folder beside the executable:
 * the library by its full path, its search paths handed over, its job
 * factory created. Encode's first step and the host's questions of the SDK
 * (src/encoder/sdk_questions.cpp) load it the same way.
 */
#ifndef VANTROPEU_SDK_SDK_LOADING_H
#define VANTROPEU_SDK_SDK_LOADING_H

#include "producer_sdk.h"

namespace job_report {
class FailureReason;
}  // namespace job_report

namespace sdk_loading {

// What a load holds: the library and its job factory, either null.
struct LoadedSdk {
    void* module = nullptr;
    producer::IJobFactory* factory = nullptr;
};

// Loads the SDK into `loaded`, leaving the executable's folder the current
// directory (its text the last trace) on every path. A library that cannot
// be loaded gives the system loader's words to `reason`. Returns the first
// failure's status, or the factory's; what was loaded before a failure stays
// in `loaded` for the caller to give up.
producer::Status Load(LoadedSdk& loaded, job_report::FailureReason& reason);

// Gives up the factory and unloads the library, each if held.
void Unload(LoadedSdk& loaded);

}  // namespace sdk_loading

#endif
