/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a program as a child of the test, with its output kept for reading afterwards. The
// constructor prepares the streams, environment and signals and spawns at once; Wait then polls
// for the end and records the exit status, which the other methods use to tell a running child
// from one already reaped. Standard output goes to a temporary file, while input and standard
// error use either files or a pseudo-terminal whose master side stays here. The destructor kills a
// child that still runs and removes the files.
extern char** environ;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment,
                           int passed_fd, const std::string& working_folder, const ChildInput& input) {
    // The process id keeps parallel test programs apart and the serial keeps children of one
    // program apart, as in /tmp/vt-child-4242-1.out.
    static int serial = 0;
    const std::string stem =
        TemporaryFolder() + "/vt-child-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    stdout_path_ = stem + ".out";
    stderr_path_ = stem + ".err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string terminal_path;
    if (input.terminal) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ >= 0 && grantpt(terminal_) == 0 && unlockpt(terminal_) == 0) terminal_path = ptsname(terminal_);
        // Without O_NONBLOCK, Stderr would block on the master side once it had read what the
        // child has written so far.
        fcntl(terminal_, F_SETFL, O_NONBLOCK);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = input.columns;
        ioctl(terminal_, TIOCSWINSZ, &size);
    }
    if (!terminal_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal_path.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal_path.c_str(), O_RDWR | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child finds the passed descriptor as number 3, whatever its number is here.
    if (passed_fd >= 0) posix_spawn_file_actions_adddup2(&actions, passed_fd, 3);
    // File actions run in the order they were added. The change of folder comes last, so a
    // relative input path is still resolved against the folder of the test.
    if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());

    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<std::string> environment_text(extra_environment);
    // The extra entries replace those of the same name.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=' so that only whole names match: an extra "PATH=/x" replaces
        // "PATH=..." but not "PATHEXT=...".
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : extra_environment) replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced) environment_text.push_back(text);
    }
    std::vector<char*> environment;
    // The pointers are taken only after environment_text is complete, because a later push_back
    // could move the strings and leave them dangling.
    for (const std::string& entry : environment_text) environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);

    // The child starts with the default signal dispositions, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two signal sets above take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    if (posix_spawnp(&pid_, arguments[0], &actions, &attributes, arguments.data(), environment.data()) != 0) {
        // A pid of -1 marks a child that did not start: Wait then returns false, and Signal and
        // the destructor send nothing.
        pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

// A negative exit_status_ means the child has not been reaped yet. It is killed and then waited
// for, so that no zombie stays behind.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && exit_status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(stdout_path_.c_str());
    unlink(stderr_path_.c_str());
    if (terminal_ >= 0) close(terminal_);
}

void ChildProcess::Signal(int signal_number) const {
    // Once the child is reaped the system may give its pid to another process, so no signal is
    // sent after that.
    if (pid_ > 0 && exit_status_ < 0) kill(pid_, signal_number);
}

// Returns true when the child ended by itself, also on later calls after that. At the deadline the
// child is killed and reaped, and the result is false.
bool ChildProcess::Wait(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return false;
    if (exit_status_ >= 0) return true;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        int status = 0;
        const pid_t ended = wait4(pid_, &status, WNOHANG, &usage_);
        if (ended == pid_) {
            killed_by_signal_ = WIFSIGNALED(status);
            // A death by signal is reported as shells do it, 128 plus the signal number: SIGKILL,
            // 9, gives 137.
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            exit_status_ = 128 + SIGKILL;
            killed_by_signal_ = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ChildProcess::Stdout() const { return ReadWhole(stdout_path_); }
// Reading from the terminal consumes the text, so it is collected in terminal_text_ and each call
// returns the whole output so far. The loop stops when nothing is waiting or the read fails.
std::string ChildProcess::Stderr() const {
    if (terminal_ < 0) return ReadWhole(stderr_path_);
    char text[4096];
    for (ssize_t got; (got = read(terminal_, text, sizeof text)) > 0;)
        terminal_text_.append(text, static_cast<size_t>(got));
    return terminal_text_;
}

void ChildProcess::Type(const std::string& text) const {
    if (terminal_ >= 0) {
        [[maybe_unused]] const ssize_t written = write(terminal_, text.data(), text.size());
    }
}

int RunToEnd(const std::vector<std::string>& argv, std::chrono::milliseconds deadline, std::string* stderr_text) {
    ChildProcess child(argv);
    const bool ended = child.Wait(deadline);
    // The text is read before the function returns, because the child's destructor deletes the
    // file. A result of -1 means that the program did not start or was killed at the deadline.
    if (stderr_text != nullptr) *stderr_text = child.Stderr();
    return ended ? child.ExitStatus() : -1;
}

bool ProgramInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string MakeScratchFolder(const std::string& name) {
    std::string pattern = TemporaryFolder() + "/vt-" + name + "-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so the string then holds the real path.
    // Removing the folder is left to the caller, and an empty string means it was not created.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}
