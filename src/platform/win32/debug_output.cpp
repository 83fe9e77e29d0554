/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include <windows.h>

#include "../platform.h"

namespace platform {

void DebugOutput(const VtChar* text) { ::OutputDebugStringW(text); }

}  // namespace platform
