/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The monotonic clock over CLOCK_MONOTONIC. */
#include <time.h>

#include "../platform.h"

namespace platform {

unsigned long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit time_t cannot overflow; the division rounds down: 2
    // s and 1,999,999 ns give 2001.
    return static_cast<unsigned long long>(now.tv_sec) * 1000ull +
           static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
}

unsigned long long MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Parts of a microsecond are dropped: 2 s and 1,999,999 ns give 2001999.
    return static_cast<unsigned long long>(now.tv_sec) * 1000000ull +
           static_cast<unsigned long long>(now.tv_nsec) / 1000ull;
}

}  // namespace platform
