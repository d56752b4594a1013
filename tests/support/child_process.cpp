#include "support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>

extern char** environ;

namespace quendra::drovik::lumivex::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : _pid(-1) {
    if (argv.empty()) {
        return;
    }
    std::vector<std::string> texts = argv;
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) == 0) {
        _pid = pid;
    }
}

ChildProcess::~ChildProcess() {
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
            _pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace quendra::drovik::lumivex::test
