/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed): the first one
 * asks the recording to stop and finish its file; the handler then gives the
 * signal back to the system, so that a second one ends the process at once.
 */
#ifndef VANTROPEU_RECORDER_INTERRUPT_SIGNALS_H
#define VANTROPEU_RECORDER_INTERRUPT_SIGNALS_H

// Installs the three handlers and ignores SIGPIPE; returns false (errno
// set) if the system refused.
bool InstallInterruptHandlers();
// True once a first interrupt has come.
bool InterruptRequested();
// The number of the interrupting signal, 0 if none.
int InterruptSignal();

#endif
