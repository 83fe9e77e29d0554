/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Critical sections over pthread mutexes (recursive, as critical sections are). */
#include <pthread.h>

#include "../platform.h"

// Wraps a heap-allocated mutex that its owning thread may enter again; each further entry needs
// its own leave before another thread gets in.
struct VtLock {
    pthread_mutex_t mutex;
};

namespace platform {

VtLock* CreateLock() {
    auto* lock = new VtLock;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // The mutex takes its settings from the attributes here, so they can be destroyed straight
    // after.
    pthread_mutex_init(&lock->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return lock;
}

void EnterLock(VtLock* lock) { pthread_mutex_lock(&lock->mutex); }
void LeaveLock(VtLock* lock) { pthread_mutex_unlock(&lock->mutex); }

void DestroyLock(VtLock* lock) {
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

}  // namespace platform
