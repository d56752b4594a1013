// Plays the system's pluginkit for the tests: appends one line per run to the
// file named by LUMIVEX_FAKE_PLUGINKIT_RECORD, the monotonic clock in
// milliseconds and then every argument, separated by tabs, and exits 0.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("LUMIVEX_FAKE_PLUGINKIT_RECORD");
    if (record == nullptr || *record == '\0') {
        return 2;
    }
    struct timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::string line = std::to_string(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    for (int i = 1; i < argc; ++i) {
        line += '\t';
        line += argv[i];
    }
    line += '\n';
    int fd = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 3;
    }
    // One write: lines of concurrent runs do not mix.
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok ? 0 : 4;
}
