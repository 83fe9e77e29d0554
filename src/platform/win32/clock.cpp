/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The monotonic clock over GetTickCount64, and over the performance counter
 * where microseconds are needed. */
#include <windows.h>

#include "../platform.h"

namespace platform {

unsigned long long MonotonicMs() { return ::GetTickCount64(); }

unsigned long long MonotonicUs() {
    // The counter's frequency is fixed at boot and never zero since Windows XP.
    LARGE_INTEGER frequency{};
    LARGE_INTEGER now{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&now);
    const auto ticks = static_cast<unsigned long long>(now.QuadPart);
    const auto per_second = static_cast<unsigned long long>(frequency.QuadPart);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return ticks / per_second * 1000000ull + ticks % per_second * 1000000ull / per_second;
}

}  // namespace platform
