/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "interrupt_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_interrupt_signal = 0;

void OnInterrupt(int signal_number) { g_interrupt_signal = signal_number; }

bool Install(int signal_number) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler runs once; the next signal takes the default action and
    // ends the process at once.
    action.sa_flags = SA_RESETHAND;
    return sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace

bool InstallInterruptHandlers() {
    // A reader of the output that went away (a closed pipe, a closed
    // terminal) must not end the process before the file is finished.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0 && Install(SIGINT) && Install(SIGTERM) && Install(SIGHUP);
}

bool InterruptRequested() { return g_interrupt_signal != 0; }

int InterruptSignal() { return g_interrupt_signal; }
