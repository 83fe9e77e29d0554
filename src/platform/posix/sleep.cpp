/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include <time.h>

#include <cerrno>

#include "../platform.h"

namespace platform {

// Sleeps the full time despite signal handlers: nanosleep writes back what is left and the loop
// resumes with it.
void Sleep(unsigned int milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
