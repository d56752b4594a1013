#ifndef LUMIVEX_LUMI_VEX_H
#define LUMIVEX_LUMI_VEX_H

// The entry points a client resolves by their plain symbol names.

#include <string>

#include "lumivex/browser_code.h"
#include "lumivex/log_class.h"
#include "lumivex/pic_processer_interface.h"

#define LUMIVEX_EXPORT __attribute__((visibility("default")))

// The client's common-event callback: event type, the event's JSON text and
// its length in bytes. Called on the thread that raised the event.
typedef void (*CommonEventCallback)(int type, const char* text, int length);

namespace quendra {
namespace drovik {
namespace base {
// Installs (cb set) or removes (cb null) the client's common-event callback.
LUMIVEX_EXPORT int set_common_event_callback(CommonEventCallback cb);
}  // namespace base
}  // namespace drovik
}  // namespace quendra

extern "C" {

// Formats one line (cut at 2047 characters) and hands it to the client's log
// callback on the worker thread. Always returns 0.
LUMIVEX_EXPORT int internal_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Installs (cb set) or removes (cb null) the client's log callback.
LUMIVEX_EXPORT int set_internal_log_callback(LumiVexLogCallback cb);

// Completion handler for an upload of an instant log report; logs a failure.
LUMIVEX_EXPORT int log_instant_report_callback(int curl_code, int server_code, int http_code, const char* response);

LUMIVEX_EXPORT int log_instant_report();

// Starts the component for a data directory, which ends with the path
// separator (the database file names are appended to it). 7 for an empty
// directory or one that holds a NUL byte, 1 without a processor object, else 0.
LUMIVEX_EXPORT BrowserCode init(const std::string& dir);

// Stops the component: silences the log, closes the stores and stops the
// queues. Searches still queued are dropped unanswered and a running one is
// interrupted; no answer to a search asked before uninit reaches the client
// afterwards (uninit waits for a search callback under way to return). Must
// not be called on one of the component's threads (from inside a search or
// log callback); such a call is refused.
LUMIVEX_EXPORT void uninit();

// The processor object behind the client's interface, created on first use.
LUMIVEX_EXPORT IPicProcesser* get_lumi_vex_processer();

}

// The component's tear-down, run by the exit manager once the exit flag is set.
LUMIVEX_EXPORT int uninit_internal();

namespace quendra {
namespace drovik {
namespace lumivex {
// Pass-throughs to the processor object; 1 without one, else 0 whatever the
// processor answered (a refused search leaves the cookie untouched).
LUMIVEX_EXPORT BrowserCode set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb);
LUMIVEX_EXPORT BrowserCode execute_search(long long* cookie, const std::string& query);
LUMIVEX_EXPORT BrowserCode refresh_cache();
}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
