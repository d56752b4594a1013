#ifndef LUMIVEX_TESTS_SUPPORT_CHILD_PROCESS_H
#define LUMIVEX_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quendra::drovik::lumivex::test {

// A program the test runs as another process: started with an argument
// vector (no shell) and the test's environment, killed and reaped when the
// object goes if it has not ended by then.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Its stdout and stderr both go to the file at `output` (made afresh).
    ChildProcess(const std::vector<std::string>& argv, const std::string& output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }
    // Sends the signal to a child that has not been reaped yet.
    bool send_signal(int number);

    // Waits for the end: the exit status, or -1 when a signal ended it or it
    // is still running after the time-out.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t _pid;
};

}  // namespace quendra::drovik::lumivex::test

#endif
