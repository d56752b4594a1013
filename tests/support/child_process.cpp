/*
 * Starts a program with posix_spawn, signals it and collects its exit status. _pid carries the
 * state between the methods: it is positive from a successful start until wait() reaps the child,
 * and -1 otherwise.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>

extern char** environ;

namespace quendra::drovik::lumivex::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, std::string()) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& output) : _pid(-1) {
    if (argv.empty()) {
        return;
    }
    // posix_spawn wants writable char pointers. They point into this copy, which must stay
    // unchanged until the call returns.
    std::vector<std::string> texts = argv;
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Has to follow the open, so that stderr joins the file and not the inherited stdout.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0) {
        _pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // With -1, kill would signal every process it may reach.
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        while (waitpid(_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildProcess::send_signal(int number) { return _pid > 0 && kill(_pid, number) == 0; }

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (_pid <= 0) {
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(_pid, &status, WNOHANG);
        if (done == _pid) {
            // Forgets the reaped pid, which the system may reuse. A later wait() returns -1.
            _pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        // A time-out keeps _pid, so the child can be waited for again.
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace quendra::drovik::lumivex::test
