/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include <windows.h>

#include "../platform.h"

namespace platform {

void Sleep(unsigned int milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
