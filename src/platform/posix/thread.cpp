/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Threads over pthreads: a handle is a heap record with the thread and its
 * ended flag, which the zero-time-out poll reads. */
#include <pthread.h>

#include <atomic>

#include "../platform.h"

namespace platform {
namespace {

// Runs a procedure on its own pthread and lets the holder of the handle wait for it or poll it.
// CreateThread fills the record, RunThread works from it on the new thread, and CloseThread ends
// the handle's life, after which it must not be used.
struct PosixThread {
    pthread_t thread;
    ThreadProc procedure;
    void* argument;
    std::atomic<bool> ended{false};
    bool joined = false;
};

void* RunThread(void* record) {
    auto* self = static_cast<PosixThread*>(record);
    self->procedure(self->argument);
    // Pairs with the acquire load in ThreadHasEnded: whoever reads true also sees everything the
    // procedure wrote.
    self->ended.store(true, std::memory_order_release);
    return nullptr;
}

}  // namespace

ThreadHandle CreateThread(ThreadProc procedure, void* argument) {
    auto* record = new PosixThread;
    record->procedure = procedure;
    record->argument = argument;
    if (pthread_create(&record->thread, nullptr, RunThread, record) != 0) {
        delete record;
        return nullptr;
    }
    return record;
}

void WaitThread(ThreadHandle thread) {
    auto* record = static_cast<PosixThread*>(thread);
    // Joining a pthread twice is undefined, so a repeated wait returns at once.
    if (!record->joined) {
        pthread_join(record->thread, nullptr);
        record->joined = true;
    }
}

bool ThreadHasEnded(ThreadHandle thread) {
    return static_cast<PosixThread*>(thread)->ended.load(std::memory_order_acquire);
}

void CloseThread(ThreadHandle thread) {
    auto* record = static_cast<PosixThread*>(thread);
    if (!record->joined) {
        pthread_detach(record->thread);
    }
    delete record;
}

}  // namespace platform
