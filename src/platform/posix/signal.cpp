/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Wake-up signals over a pthread condition variable that times its waits on
 * the monotonic clock, so that a change of the wall clock cannot stretch them. */
#include <pthread.h>
#include <time.h>

#include <cerrno>

#include "../platform.h"

// Lets a thread sleep until a counter moves or a time limit passes. A waiter takes SignalCount
// first, looks at its own condition, then hands that count to WaitSignal. A raise in between makes
// the two counts differ, so the wait returns at once and the wake-up is not lost. The mutex guards
// the count throughout.
struct VtSignal {
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    unsigned int count;
};

namespace platform {

VtSignal* CreateSignal() {
    auto* signal = new VtSignal;
    pthread_mutex_init(&signal->mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&signal->changed, &attributes);
    pthread_condattr_destroy(&attributes);
    signal->count = 0;
    return signal;
}

unsigned int SignalCount(VtSignal* signal) {
    pthread_mutex_lock(&signal->mutex);
    const unsigned int count = signal->count;
    pthread_mutex_unlock(&signal->mutex);
    return count;
}

void RaiseSignal(VtSignal* signal) {
    pthread_mutex_lock(&signal->mutex);
    ++signal->count;
    pthread_cond_broadcast(&signal->changed);
    pthread_mutex_unlock(&signal->mutex);
}

void WaitSignal(VtSignal* signal, unsigned int seen, unsigned int longest_ms) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(longest_ms / 1000);
    until.tv_nsec += static_cast<long>(longest_ms % 1000) * 1000000L;
    // A timespec must hold less than a full second of nanoseconds: 1500 ms from 0.7 s gives 1 s
    // and 1200000000 ns, carried to 2 s and 200000000 ns.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&signal->mutex);
    // Condition waits can wake for no reason, hence the loop; the deadline is absolute, so further
    // rounds do not lengthen it.
    while (signal->count == seen) {
        if (pthread_cond_timedwait(&signal->changed, &signal->mutex, &until) == ETIMEDOUT) {
            break;
        }
    }
    pthread_mutex_unlock(&signal->mutex);
}

void DestroySignal(VtSignal* signal) {
    pthread_cond_destroy(&signal->changed);
    pthread_mutex_destroy(&signal->mutex);
    delete signal;
}

}  // namespace platform
