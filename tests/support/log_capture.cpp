#include "support/log_capture.h"

#include "base/util.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

std::string basic_credentials(const std::string& user, const std::string& password) {
    const std::string text = user + ":" + password;
    char* encoded = base::util::base64_encode(text.data(), static_cast<int>(text.size()));
    std::string out = encoded != nullptr ? encoded : "";
    delete[] encoded;
    return out;
}

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<LogLine> g_lines;

}  // namespace

void LogCapture::callback(LogClass level, const char* text) {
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

}  // namespace quendra::drovik::lumivex::test
