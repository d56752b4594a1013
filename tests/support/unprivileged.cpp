#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quendra::drovik::lumivex::test {

namespace {

const int kCannotDrop = 77;

}  // namespace

std::string run_unprivileged(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "fork failed";
    }
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(kCannotDrop);
        }
        // Nothing may leave the child but its report: an exception would go
        // on into the test framework's copy in this process.
        std::string report;
        try {
            report = body();
        } catch (...) {
            _exit(1);
        }
        ssize_t written = write(fds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) {
        return std::string();
    }
    // A child that crashed must fail the test, not look like one that could
    // not drop its privileges.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed (wait status " + std::to_string(status) + ")" + (report.empty() ? "" : ": " + report);
    }
    return report;
}

}  // namespace quendra::drovik::lumivex::test
