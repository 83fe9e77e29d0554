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

bool InstallInterruptHandlers() { return Install(SIGINT) && Install(SIGTERM); }

bool InterruptRequested() { return g_interrupt_signal != 0; }

int InterruptSignal() { return g_interrupt_signal; }
