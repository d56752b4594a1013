// Launching the service program: a detached child that the component never
// waits for, yet never leaves behind as a zombie.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/platform_api_mac.h"
#include "utility/utility.h"

namespace quendra {
namespace drovik {
namespace utility {

namespace {

void log_launch_failure(const std::string& executable, const char* error) {
    internal_log(lumivex::LOG_CLASS_ERROR, "start_process[%s] error[%s]", executable.c_str(), error);
}

// Writes the whole errno value to the pipe; only async-signal-safe calls.
void report_errno(int fd, int error) {
    const char* bytes = reinterpret_cast<const char*>(&error);
    size_t left = sizeof(error);
    while (left > 0) {
        ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
}

// The program outlives the component: none of the caller's files, sockets or
// pipes may stay open in it. Marked rather than closed, so that the report
// pipe still carries a failed exec; only async-signal-safe calls.
void close_inherited_on_exec(int max_fd) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int fd = 3; fd < max_fd; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

}  // namespace

BrowserCode start_process(const std::string& executable, const std::string& argument) {
    // A relative path would run whatever lies in the working directory.
    if (executable.empty() || executable[0] != '/') {
        log_launch_failure(executable, "not an absolute path");
        return BROWSER_CODE_FAILED;
    }
    if (executable.find('\0') != std::string::npos || argument.find('\0') != std::string::npos) {
        log_launch_failure(executable, "NUL byte in the path or the argument");
        return BROWSER_CODE_FAILED;
    }
    // Everything the children need is made before the fork: after it only
    // async-signal-safe calls are allowed in a threaded process.
    std::string program = executable;
    std::string arg = argument;
    char* argv[] = {&program[0], &arg[0], nullptr};
    long open_max = ::sysconf(_SC_OPEN_MAX);
    int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        log_launch_failure(executable, std::strerror(errno));
        return BROWSER_CODE_FAILED;
    }

    // The middle child forks the program and exits at once; reaping it here
    // hands the program to init, which reaps it when it ends. The pipe closes
    // on a successful exec, or carries the errno of what failed.
    pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        pid_t program_pid = ::fork();
        if (program_pid == 0) {
            close_inherited_on_exec(max_fd);
            ::execv(argv[0], argv);
            report_errno(report[1], errno);
            ::_exit(127);
        }
        if (program_pid < 0) {
            report_errno(report[1], errno);
        }
        ::_exit(0);
    }
    int fork_error = errno;
    ::close(report[1]);
    if (middle < 0) {
        ::close(report[0]);
        log_launch_failure(executable, std::strerror(fork_error));
        return BROWSER_CODE_FAILED;
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int child_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &child_error, sizeof(child_error));
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        log_launch_failure(executable, std::strerror(child_error));
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode start_drovik_service_process(const std::string& argument) {
    return start_process(base::platform::get_current_librray_path() + "drovik_service", argument);
}

}  // namespace utility
}  // namespace drovik
}  // namespace quendra
