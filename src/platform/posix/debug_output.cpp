/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* POSIX has no debugger output: trace texts reach only the trace listener. */
#include "../platform.h"

namespace platform {

void DebugOutput(const VtChar*) {}

}  // namespace platform
