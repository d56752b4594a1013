#include "base/log.h"

#include <cstdarg>
#include <cstdio>

#include <boost/bind/bind.hpp>

#include "base/exit_manager.h"
#include "base/message_loop.h"
#include "base/safe_refcount_object.h"
#include "base/util.h"

using quendra::drovik::lumivex::LOG_CLASS_ERROR;
using quendra::drovik::lumivex::LogClass;

namespace {

quendra::drovik::base::SafeRefcountObject<LogManager> g_object_log_manager;

}  // namespace

LogManager::LogManager() : _callback(nullptr) {}

LogManager::~LogManager() {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    _callback = nullptr;
}

int LogManager::initialize() { return 0; }

void LogManager::uninitialize() {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    _callback = nullptr;
}

int LogManager::set_log_callback(LumiVexLogCallback cb) {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    _callback = cb;
    return 0;
}

void LogManager::log(LogClass level, const std::string& text) {
    quendra::drovik::base::messageloop::post_worker_task(
        boost::bind(&LogManager::print_log_logic_thread, shared_from_this(), level, text));
}

void LogManager::print_log_logic_thread(LogClass level, std::string text) {
    LVX_CHECK_ON_QUEUE(quendra::drovik::base::messageloop::Queue::worker);
    // The client's callback runs under the (recursive) mutex, so replacing the
    // callback from another thread waits until a running delivery returns.
    boost::recursive_mutex::scoped_lock lock(_mutex);
    if (_callback != nullptr) {
        try {
            _callback(level, text.c_str());
        } catch (...) {
            // Not logged: the line would go to this callback and fail again.
        }
    }
}

extern "C" int internal_log(int level, const char* format, ...) {
    boost::shared_ptr<quendra::drovik::base::ExitManager> exit_manager =
        quendra::drovik::base::ExitManager::get_instance();
    if (!exit_manager || exit_manager->is_exit()) {
        return 0;
    }
    boost::shared_ptr<LogManager> manager = g_object_log_manager.get();
    if (!manager) {
        // No client to deliver the line to: not worth formatting.
        return 0;
    }
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
    } else if (written >= static_cast<int>(sizeof(buffer))) {
        // A line cut inside a multi-byte character would not be valid UTF-8.
        buffer[quendra::drovik::base::util::utf8_cut_length(buffer, sizeof(buffer) - 1)] = '\0';
    }

    try {
        manager->log(static_cast<LogClass>(level), std::string(buffer));
    } catch (...) {
        // Logging never fails visibly.
    }
    return 0;
}

bool internal_log_enabled() {
    boost::shared_ptr<quendra::drovik::base::ExitManager> exit_manager =
        quendra::drovik::base::ExitManager::get_instance();
    return exit_manager && !exit_manager->is_exit() && g_object_log_manager.count() > 0;
}

extern "C" int set_internal_log_callback(LumiVexLogCallback cb) {
    if (cb != nullptr) {
        g_object_log_manager.initialize();
    } else {
        g_object_log_manager.uninitialize();
    }
    boost::shared_ptr<LogManager> manager = g_object_log_manager.get();
    if (manager) {
        manager->set_log_callback(cb);
    }
    return 0;
}

extern "C" int log_instant_report_callback(int curl_code, int server_code, int http_code, const char* response) {
    if (curl_code != 0 || http_code != 200) {
        internal_log(LOG_CLASS_ERROR,
                     "upload log instant report failed, curl_code[%d], server_code[%d], http_code[%d], response[%s]",
                     curl_code, server_code, http_code, response != nullptr ? response : "");
    }
    return 0;
}

extern "C" int log_instant_report() { return 0; }
