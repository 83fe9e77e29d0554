/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Loading the producer SDK, its search paths and log system, and Shutdown
 * The library is loaded by its full path, built from the
 * executable's folder, so that no other folder of the loader's search order
 * can supply a planted "encsession" library.
 */
#include "sdk_loading.h"

#include "../../include/vantropeu.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "job_report.h"
#include "producer_sdk.h"
#include "sample_event_sink.h"
#include "sdk_ref.h"
#include "search_paths.h"

namespace {

using platform::VtString;

VtString Ascii(const char* text) {
    VtString out;
    for (; *text != '\0'; ++text) {
        out.push_back(static_cast<VtChar>(static_cast<unsigned char>(*text)));
    }
    return out;
}

// The executable's full file name cut directly behind its last separator,
// so that the separator stays.
VtString ExecutableFolder() {
    const VtString path = platform::ExecutablePath();
    const VtString::size_type cut = path.find_last_of(platform::PathSeparator());
    if (cut == VtString::npos) {
        return VtString();
    }
    return path.substr(0, cut + 1);
}

// <executable folder>real<sep>tools<sep>encsession.(so|dll)
VtString SdkLibraryPath(const VtString& folder) {
    const VtChar separator = platform::PathSeparator();
    return folder + Ascii("real") + separator + Ascii("tools") + separator + platform::SdkLibraryFileName();
}

void TraceWithText(const char* before, const VtString& text, const char* after) {
    const VtString line = Ascii(before) + text + Ascii(after);
    trace::Write(line.c_str());
}

}  // namespace

namespace sdk_loading {

producer::Status Load(LoadedSdk& loaded, job_report::FailureReason& reason) {
    const VtString folder = ExecutableFolder();
    platform::SetCurrentDirectory(folder + Ascii("real"));

    char search_paths[sdk_paths::kBlockBytes];
    sdk_paths::BuildSearchPathBlock(search_paths);

    producer::Status status = producer::kOk;
    const VtString library_path = SdkLibraryPath(folder);
    loaded.module = platform::LoadLibraryAt(library_path);
    if (loaded.module == nullptr) {
        TraceWithText("LoadLibrary ", library_path, " failed~");
        const std::string loader_words = platform::LastLoaderError();
        const std::string why = "LoadLibrary error: " + loader_words;
        trace::WriteAscii(why.c_str());
        reason.Keep(loader_words.c_str());
        status = producer::kFail;
    } else {
        auto set_paths = reinterpret_cast<producer::SetDllAccessPathFn>(
            platform::GetExport(loaded.module, producer::kExportSetDllAccessPath));
        if (set_paths == nullptr) {
            trace::WriteAscii("GetProcAddress SetDLLAccessPath failed~");
            status = producer::kFail;
        } else {
            status = set_paths(search_paths);
            if (status >= 0) {
                auto create_factory = reinterpret_cast<producer::CreateJobFactoryFn>(
                    platform::GetExport(loaded.module, producer::kExportCreateJobFactory));
                if (create_factory == nullptr) {
                    trace::WriteAscii("GetProcAddress HXTCreateJobFactory failed~");
                    status = producer::kFail;
                } else {
                    producer::SdkRef<producer::IJobFactory> factory;
                    status = create_factory(factory.out());
                    if (status >= 0) {
                        loaded.factory = factory.Detach();
                    }
                }
            }
        }
    }

    // On every path: the executable folder, with its separator, becomes the
    // current directory and its text the step's last trace.
    const VtString executable_folder = ExecutableFolder();
    platform::SetCurrentDirectory(executable_folder);
    trace::Write(executable_folder.c_str());
    return status;
}

void Unload(LoadedSdk& loaded) {
    producer::ReleaseField(loaded.factory);
    if (loaded.module != nullptr) {
        void* module = loaded.module;
        loaded.module = nullptr;
        platform::FreeLibrary(module);
    }
}

}  // namespace sdk_loading

int CVantrope::SetupDLLPaths() {
    sdk_loading::LoadedSdk loaded;
    const producer::Status status = sdk_loading::Load(loaded, *m_failure_reason);
    m_sdk_module = loaded.module;
    // Without a factory the field is left as it was.
    if (loaded.factory != nullptr) {
        m_job_factory = loaded.factory;
    }
    return status;
}

int CVantrope::InitializeLogSystem() {
    producer::SdkRef<producer::ILogSystem> log_system;
    producer::Status status = producer::CreateObject(m_job_factory, log_system);
    if (status < 0) {
        return status;
    }
    m_log_system = log_system.Detach();
    status = m_log_system->SetPath(".\\tools");
    if (status < 0) {
        return status;
    }
    producer::SdkRef<producer::ILogWriter> log_writer;
    status = producer::CreateObject(m_job_factory, log_writer);
    if (status < 0) {
        return status;
    }
    m_log_writer = log_writer.Detach();
    return m_log_writer->Init(0);
}

// Safe in any state: every reference still held is given up once, in the
// fixed order below, and the library is unloaded last.
int CVantrope::Shutdown() {
    trace::WriteAscii("Shutdown......in");
    if (m_log_writer != nullptr) {
        m_log_writer->Stop();
        producer::ReleaseField(m_log_writer);
    }
    producer::ReleaseField(m_event_sink);
    producer::ReleaseField(m_job);
    producer::ReleaseField(m_audio_pin);
    producer::ReleaseField(m_video_pin);
    producer::ReleaseField(m_allocator);
    if (m_log_system != nullptr) {
        m_log_system->Shutdown();
        producer::ReleaseField(m_log_system);
    }
    sdk_loading::LoadedSdk loaded;
    loaded.module = m_sdk_module;
    loaded.factory = m_job_factory;
    m_sdk_module = nullptr;
    m_job_factory = nullptr;
    sdk_loading::Unload(loaded);
    trace::WriteAscii("Shutdown......out");
    return producer::kOk;
}
