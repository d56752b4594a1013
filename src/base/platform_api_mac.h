#ifndef LUMIVEX_BASE_PLATFORM_API_MAC_H
#define LUMIVEX_BASE_PLATFORM_API_MAC_H

// The POSIX and Darwin services behind one set of functions. Everything runs
// on the caller's thread. Paths are UTF-8 byte strings with '/' between
// components. Failures are 0/false, -1 (times, resolution) or an empty string.

#include <sys/select.h>

#include <string>
#include <vector>

#include <boost/function.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

int sleep(int ms);

// Copy or move min(src_len, dst_len) bytes; returns dst.
void* memory_copy(void* dst, unsigned dst_len, const void* src, unsigned src_len);
void* memory_move(void* dst, unsigned dst_len, const void* src, unsigned src_len);

// Wall clock: milliseconds since the epoch, -1 on failure; the one reading of
// it, where the clock seam's offset is added. And the same in seconds, 0 on
// failure.
long long get_now_milliseconds_time();
long long get_current_time();

// The monotonic clock in nanoseconds, -1 when its timebase cannot be read; the
// one reading of it, where the clock seam's offset is added. The timers wait
// on it (seams::SteadyClock).
long long get_monotonic_nanoseconds();
// The same in milliseconds.
long long get_tick_count();

char get_file_system_separator();
char get_local_path_seperator();

void fd_zero(fd_set* set);
// 1 when any descriptor 0..1023 is in the set.
int fd_is_set(fd_set* set);

// Called for every directory and regular file met: whether it is a directory,
// its path, its size (0 for a directory) and modification time. Returning
// false abandons the rest of the current directory.
typedef boost::function<bool(bool is_dir, const std::string& path, long long size, long long mtime)> WalkDirCallback;

// Breadth-first walk from root (into subdirectories only when recursive).
// False with errno and the path in error/error_path when a directory cannot be
// opened or a file examined; true when the walk ran to its end.
bool walk_dir(bool recursive, const std::string& root, const WalkDirCallback& callback, int& error,
              std::string& error_path);

// Folder of the loaded library, absolute and ending in '/'; "./" when unknown.
std::string get_current_librray_path();
// The bundle's Resources and PlugIns folders beside the library's folder,
// absolute and ending in '/'.
std::string get_res_file_path();
std::string get_plugin_file_path();

void exit_process();
void get_check_version_files(std::vector<std::string>& out);

// 0 with the address text in ip; -1 on failure.
int convert_domain_to_ip(const std::string& domain, std::string& ip);

// st_ctime, -1 when stat fails, 0 for an empty path.
long long get_file_ctime(const std::string& path);
std::string get_file_trans_database_name();

void* open_library(std::string path);
int close_library(void* lib);
void* get_library_func_addr(void* lib, std::string name);
int register_library();

// The per-user folder below the application's cache folder; "" for an empty
// uid or a name that is not a single path component.
std::string get_personal_cache_data_dir(std::string uid, std::string ignored, std::string name);

void get_file_hidden_path(const std::string& path, std::string& out);
void set_file_hidden(const std::string& path);
bool is_file_hidden(const std::string& path);
int str_nocase_compare(const char* a, const char* b, size_t n);
std::string get_user_name();

// Probes whether files can be created in the nearest existing folder of path.
// True when a probe was made, with its answer in denied.
bool is_access_denied(std::string path, bool& denied);

bool set_file_attribute(const std::string& path, const std::string& name, const std::string& value);

std::wstring utf8string_to_wstring(const std::string& text);
std::wstring utf8string_to_wstring(const char* text, int len);
std::string wstring_to_utf8string(const std::wstring& text);
std::string wstring_to_utf8string(const wchar_t* text, int len);

long long change_to_big_end(long long value);
bool get_ie_proxy_info(int& type, std::string& host, int& port);
std::string get_app_tmp_dir();
std::string multi_platform_to_utf8(const std::string& text);
std::string get_document_dir();

// The system code page (the locale's character set), "" when unknown.
std::string get_system_encoding();

bool create_short_cut(const std::string& target, const std::string& link);

// The client's browser numbers. Every browser but type 2 takes the extension
// through Chrome's external-extensions folder; type 2 has none.
enum EBrowserType { BROWSER_TYPE_WITHOUT_EXTENSION = 2 };
enum EBrowserExtensionStatus {
    BROWSER_EXTENSION_NO_BROWSER = 0,
    BROWSER_EXTENSION_NOT_INSTALLED = 1,
    BROWSER_EXTENSION_INSTALLED = 2,
};

void get_extension_status(EBrowserType type, EBrowserExtensionStatus& status);
bool install_browser_extension(EBrowserType type);

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
