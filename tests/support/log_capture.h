#ifndef LUMIVEX_TESTS_SUPPORT_LOG_CAPTURE_H
#define LUMIVEX_TESTS_SUPPORT_LOG_CAPTURE_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumivex/lumi_vex.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

struct LogLine {
    int level;
    std::string text;
    std::thread::id thread;
};

// Collects the lines delivered to the client's log callback. One capture at a
// time per process; installing it replaces whatever callback was set.
// The Base64 of "user:password", as HTTP Basic credentials carry them: a
// secret that must never show in a log line either.
std::string basic_credentials(const std::string& user, const std::string& password);

class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    void install();
    void remove();

    std::vector<LogLine> lines() const;
    // Waits until some line contains `needle`; false after the time-out.
    bool wait_for(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool wait_for_count(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool contains(const std::string& needle) const;
    // The first line that holds any of the (non-empty) secrets, or "" when
    // none does. Drain the queues first so that every line has arrived.
    std::string line_with_secret(const std::vector<std::string>& secrets) const;
    size_t count_containing(const std::string& needle) const;
    void clear();

    // The callback installed by install(), for tests that swap callbacks.
    static void callback(LogClass level, const char* text);

private:
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;
};

}  // namespace quendra::drovik::lumivex::test

#endif
