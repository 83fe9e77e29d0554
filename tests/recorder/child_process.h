/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Runs the recorder (or ffmpeg, Xvfb) as a child process from an argument
 * vector, without a shell, with its output captured, and waits for it with
 * a deadline.
 */
#ifndef VANTROPEU_TESTS_RECORDER_CHILD_PROCESS_H
#define VANTROPEU_TESTS_RECORDER_CHILD_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Where the child's standard input comes from.
struct ChildInput {
    std::string path = "/dev/null";  // a file or a FIFO
    // A terminal instead: standard input and standard error are the slave
    // side of a pseudo-terminal, which the test reads and writes.
    bool terminal = false;
    unsigned short columns = 80;  // the terminal's width
};

class ChildProcess {
public:
    // Starts argv[0] (searched in PATH) with stdout and stderr captured;
    // extra_environment entries are "NAME=value".
    // passed_fd, when not -1, becomes the child's descriptor 3; the child
    // starts in working_folder when it is not empty.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment = {},
                          int passed_fd = -1, const std::string& working_folder = {}, const ChildInput& input = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal_number) const;
    // Waits up to deadline; false if the child still runs (it is then killed).
    bool Wait(std::chrono::milliseconds deadline);

    // After Wait: the exit status, or 128 + the signal that ended it.
    int ExitStatus() const { return exit_status_; }
    // After Wait: true if a signal ended the child.
    bool KilledBySignal() const { return killed_by_signal_; }
    // After Wait: the most memory the child had resident at once, in bytes
    // (its own figure, whatever other children this process ran).
    long long PeakResidentBytes() const { return static_cast<long long>(usage_.ru_maxrss) * 1024; }
    std::string Stdout() const;
    // With a terminal: what the child wrote to it so far.
    std::string Stderr() const;
    // With a terminal: types text on it.
    void Type(const std::string& text) const;

private:
    pid_t pid_ = -1;
    int exit_status_ = -1;
    bool killed_by_signal_ = false;
    rusage usage_{};
    std::string stdout_path_;
    std::string stderr_path_;
    int terminal_ = -1;  // the master side of the child's terminal
    mutable std::string terminal_text_;
};

// Runs to the end (at most deadline) and returns the exit status, -1 if it
// did not end in time.
int RunToEnd(const std::vector<std::string>& argv, std::chrono::milliseconds deadline,
             std::string* stderr_text = nullptr);

// True if program is found in PATH.
bool ProgramInPath(const std::string& program);

// A fresh empty folder under the test temporary folder.
std::string MakeScratchFolder(const std::string& name);

#endif
