#ifndef LUMIVEX_UTILITY_UTILITY_H
#define LUMIVEX_UTILITY_UTILITY_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {
class HttpEngine;
}
}  // namespace base
namespace weburl {
class WebUrlManager;
}

// Accessors of the process-wide services and small file, account and process
// helpers for the component and the client. None keeps state or a lock of its
// own; all may be called from any thread.
namespace utility {

// The HTTP engine, or empty before it starts.
boost::shared_ptr<base::http::HttpEngine> get_http_engine();
// The web URL manager, or empty while there is none.
boost::shared_ptr<weburl::WebUrlManager> get_web_url_manager();

// The identity every request carries: "User-Agent: " and the client's user
// agent, and the login cookies scoped to the service's cookie domain,
// appended to cookie. Without a web URL manager both stay untouched.
void get_useragent_and_cookie(std::string& user_agent_line, std::string& cookie);

// The directory part of the local path (up to its last '\') joined with the
// name part of the server path (after its last '/'); always 0.
int get_accurate_local_path(std::string local_path, std::string server_path, std::string& out);

// Creates the directory and, first, its missing parents. 7 for an empty path;
// 0 when the path exists (as anything) or was created; 1 otherwise.
BrowserCode create_dir(const std::string& path);

// The text after the last "." of the path's file name, into type; type is left
// as it was when the file name is empty or has no ".". Always 0.
int get_file_type(const std::string& path, std::string& type);

// The first of path, stem(counter)ext, stem(counter+1)ext, ... that does not
// exist, into free_path (the plain path is tried while counter is 0 or less).
// On return counter is one above the number used. 7 for an empty path, 1 when
// the counter runs out.
BrowserCode get_non_collision_path(const std::string& path, int& counter, std::string& free_path);

// Whether this account's transfer speeds are sampled, by the sampling
// settings for its kind of account; 0, 1 for unusable settings, 5 without a
// web URL manager.
BrowserCode is_instant_speed_statistic_enable(bool& enabled);

// The user id as a number: 0, 1 when it is empty or not a number, 2 without
// a web URL manager.
BrowserCode get_uk(long long& uk);

// Modification time in seconds and size in bytes (0 for a directory): 0 or 1.
int get_file_info(const std::string& path, long long& mtime, long long& size);

// No per-user proxy is known: always 1, outputs untouched.
int get_personal_proxy(const std::string& user, int& type, std::string& host, int& port);

// Launches the program at the absolute path with the argument as its one
// argument, without a shell, and returns at once (0); the component neither
// waits for nor stops the program. 1 when it cannot be launched.
BrowserCode start_process(const std::string& executable, const std::string& argument);
// The service program that lives beside the library.
BrowserCode start_drovik_service_process(const std::string& argument);

// Moves the user's sync-status database from one directory to another (both
// ending with the separator) without overwriting: 0 moved or nothing to
// move, 1 otherwise (the source is kept).
BrowserCode mas_move_sync_status_db(std::string source_dir, std::string target_dir);
// "S<md5 of lower-case path|uk>.db": 0, or 1 for an empty path or uk <= 0.
BrowserCode get_sync_status_cache_db_name(std::string path, long long uk, std::string& name);

}  // namespace utility
}  // namespace drovik
}  // namespace quendra

#endif
