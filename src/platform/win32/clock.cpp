/* The monotonic clock over GetTickCount64. */
#include <windows.h>

#include "../platform.h"

namespace platform {

unsigned long long MonotonicMs() { return ::GetTickCount64(); }

}  // namespace platform
