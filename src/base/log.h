#ifndef LUMIVEX_BASE_LOG_H
#define LUMIVEX_BASE_LOG_H

#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "lumivex/lumi_vex.h"

namespace quendra {
namespace drovik {
// The levels by their public names, for the component's own lines in every
// one of its namespaces.
using lumivex::LOG_CLASS_DEBUG;
using lumivex::LOG_CLASS_ERROR;
using lumivex::LOG_CLASS_INFO;
using lumivex::LOG_CLASS_TRACE;
using lumivex::LOG_CLASS_WARNING;
}  // namespace drovik
}  // namespace quendra

// A failed internal check: logs the source path and line as an error.
#define LVX_ASSERT_FAIL() \
    ::internal_log(::quendra::drovik::lumivex::LOG_CLASS_ERROR, "ASSERT FAIL @ %s(%d)", __FILE__, __LINE__)

// Checks a precondition; on failure logs it and returns `code` from the caller.
#define LVX_CHECK_RETURN(cond, code) \
    do {                             \
        if (!(cond)) {               \
            LVX_ASSERT_FAIL();       \
            return (code);           \
        }                            \
    } while (0)

// Whether a line given to internal_log now would reach the client: a callback
// is set and the exit flag is not. Lets costly diagnostics skip their formatting.
bool internal_log_enabled();

// Holds the client's log callback and delivers lines to it on the worker queue.
// Created only by its holder, through a shared pointer.
class LogManager : public boost::enable_shared_from_this<LogManager> {
public:
    LogManager();
    ~LogManager();

    int initialize();
    void uninitialize();
    int set_log_callback(LumiVexLogCallback cb);
    void log(quendra::drovik::lumivex::LogClass level, const std::string& text);

    // Runs on the worker queue.
    void print_log_logic_thread(quendra::drovik::lumivex::LogClass level, std::string text);

private:
    boost::recursive_mutex _mutex;
    LumiVexLogCallback _callback;
};

#endif
