/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The LogSystem and LogWriter: the host names the log folder (relative
 * folders are taken inside the real folder, so ".\tools" is real/tools) and
 * opens and closes the SDK's log. A folder that cannot be written is no
 * failure: the log then stays closed.
 */
#ifndef VANTROPEU_PRODUCER_LOG_OBJECTS_H
#define VANTROPEU_PRODUCER_LOG_OBJECTS_H

#include "com_object.h"

namespace encsession {

class LogSystem final : public SdkObject<LogSystem, producer::ILogSystem> {
public:
    Status VT_STDCALL Shutdown() override;
    Status VT_STDCALL SetPath(const char* path) override;

private:
    ~LogSystem() = default;
};

class LogWriter final : public SdkObject<LogWriter, producer::ILogWriter> {
public:
    Status VT_STDCALL Init(std::int32_t option) override;
    Status VT_STDCALL Stop() override;

private:
    ~LogWriter() = default;
};

}  // namespace encsession

#endif
