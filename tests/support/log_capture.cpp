#include "support/log_capture.h"

#include <future>

#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"

namespace lumivex_test {

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<LogLine> g_lines;

}  // namespace

void LogCapture::callback(quendra::drovik::lumivex::LogClass level, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(LogLine{static_cast<int>(level), text, std::this_thread::get_id()});
    g_cv.notify_all();
}

LogCapture::LogCapture() { clear(); }

LogCapture::~LogCapture() { remove(); }

void LogCapture::install() { set_internal_log_callback(&LogCapture::callback); }

void LogCapture::remove() { set_internal_log_callback(nullptr); }

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

bool LogCapture::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_cv.wait_for(lock, timeout, done);
}

bool LogCapture::wait_for(const std::string& needle, std::chrono::milliseconds timeout) const {
    return wait_until(
        [&] {
            for (const auto& line : g_lines) {
                if (line.text.find(needle) != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

bool LogCapture::wait_for_count(size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return g_lines.size() >= count; }, timeout);
}

bool LogCapture::contains(const std::string& needle) const { return count_containing(needle) > 0; }

size_t LogCapture::count_containing(const std::string& needle) const {
    std::lock_guard<std::mutex> lock(g_mutex);
    size_t n = 0;
    for (const auto& line : g_lines) {
        if (line.text.find(needle) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

std::string LogCapture::line_with_secret(const std::vector<std::string>& secrets) const {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& line : g_lines) {
        for (const auto& secret : secrets) {
            if (!secret.empty() && line.text.find(secret) != std::string::npos) {
                return line.text;
            }
        }
    }
    return std::string();
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}

QueuesRunning::QueuesRunning() { EXPECT_TRUE(quendra::drovik::base::messageloop::initialize()); }

QueuesRunning::~QueuesRunning() { quendra::drovik::base::messageloop::uninitialize(); }

namespace {
struct Barrier {
    std::promise<void> done;
    void signal() { done.set_value(); }
};

template <typename Post>
void drain_one(Post post) {
    auto barrier = std::make_shared<Barrier>();
    std::future<void> f = barrier->done.get_future();
    post(boost::bind(&Barrier::signal, barrier));
    f.wait_for(std::chrono::seconds(10));
}
}  // namespace

void drain_queues() {
    using namespace quendra::drovik::base::messageloop;
    drain_one([](auto h) { post_worker_task(h); });
    drain_one([](auto h) { post_database_task(h); });
    drain_one([](auto h) { post_network_task(h); });
    drain_one([](auto h) { post_logic_task(h); });
    drain_one([](auto h) { post_worker_task(h); });
}

}  // namespace lumivex_test
