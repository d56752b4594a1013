#include "base/platform_api_mac.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>

#include <boost/filesystem.hpp>
#include <boost/locale/encoding_utf.hpp>

#include "base/darwin/foundation.h"
#include "base/darwin/mach_time.h"
#include "base/darwin/xattr.h"
#include "base/log.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/seams.h"
#include "base/util.h"
#include "utility/utility.h"

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

// The Mach timebase, read once; numer is stored before denom, and a reader
// that sees denom set therefore sees numer too.
std::atomic<uint32_t> g_timebase_numer(0);
std::atomic<uint32_t> g_timebase_denom(0);

const char g_default_browser_extension_id[] = "dpnbgcmjkhoealfimpkgdbnhcjealoif";
const char g_browser_extension_file[] = "drovik-chrome-ext.crx";

class DirCloser {
public:
    explicit DirCloser(DIR* dir) : _dir(dir) {}
    ~DirCloser() { closedir(_dir); }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;

private:
    DIR* _dir;
};

enum EntryKind { ENTRY_DIRECTORY, ENTRY_REGULAR, ENTRY_OTHER, ENTRY_VANISHED };

// File systems that do not fill in d_type (DT_UNKNOWN) are asked with lstat,
// which sees links as links, the way d_type does.
EntryKind entry_kind(const struct dirent* entry, const std::string& path) {
    switch (entry->d_type) {
        case DT_DIR: return ENTRY_DIRECTORY;
        case DT_REG: return ENTRY_REGULAR;
        case DT_UNKNOWN: break;
        default: return ENTRY_OTHER;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return ENTRY_VANISHED;
    }
    if (S_ISDIR(st.st_mode)) {
        return ENTRY_DIRECTORY;
    }
    return S_ISREG(st.st_mode) ? ENTRY_REGULAR : ENTRY_OTHER;
}

// Walks one open directory; false (with error set) when a file cannot be
// examined. The caller closes the directory.
bool walk_one_dir(DIR* handle, const std::string& dir, bool recursive, const WalkDirCallback& callback,
                  std::deque<std::string>& queue, int& error, std::string& error_path) {
    while (struct dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = dir + "/" + name;
        EntryKind kind = entry_kind(entry, path);
        bool is_dir = false;
        long long size = 0;
        long long mtime = 0;
        struct stat st;
        if (kind == ENTRY_DIRECTORY) {
            if (recursive) {
                queue.push_back(path);
            }
            is_dir = true;
            if (stat(path.c_str(), &st) == 0) {
                mtime = static_cast<long long>(st.st_mtime);
            }
        } else if (kind == ENTRY_REGULAR || kind == ENTRY_VANISHED) {
            if (stat(path.c_str(), &st) != 0) {
                error = errno;
                error_path = path;
                internal_log(LOG_CLASS_ERROR, "stat failed with errno %d", error);
                return false;
            }
            size = static_cast<long long>(st.st_size);
            mtime = static_cast<long long>(st.st_mtime);
        } else {
            internal_log(LOG_CLASS_DEBUG, "skip non-regular file, type %d, path %s", static_cast<int>(entry->d_type),
                         path.c_str());
            continue;
        }
        if (!callback(is_dir, path, size, mtime)) {
            internal_log(LOG_CLASS_INFO, "user cancel find procedure!");
            break;
        }
    }
    return true;
}

// The folder of the library's bundle called `name` (the library lives in the
// bundle's Contents/Frameworks, the folder beside it in Contents/`name`); when
// the library's folder is unknown, the main bundle's.
std::string bundle_folder(const char* name, std::string (*main_bundle_folder)()) {
    std::string lib = get_current_librray_path();
    if (!lib.empty() && lib[0] == '/') {
        std::string folder = lib.substr(0, lib.size() - 1);
        size_t slash = folder.find_last_of('/');
        std::string parent = slash == std::string::npos ? std::string("/") : folder.substr(0, slash + 1);
        return parent + name + "/";
    }
    std::string fallback = main_bundle_folder();
    if (fallback.empty() || fallback[0] != '/') {
        LVX_ASSERT_FAIL();
        return std::string();
    }
    return fallback + "/";
}

std::string chrome_dir() { return get_env_home_dir() + "/Library/Application Support/Google/Chrome"; }

// The extension identifier, a setting of 32 lower-case letters; anything else
// would name a file outside the extensions folder.
bool browser_extension_id(std::string& id) {
    id = g_default_browser_extension_id;
    util::get_app_setting_value_by_key("application", "browser_extension_id", id);
    bool valid = id.size() == 32;
    for (char c : id) {
        valid = valid && c >= 'a' && c <= 'z';
    }
    LVX_CHECK_RETURN(valid, false);
    return true;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

int sleep(int ms) {
    if (seams::sleep_recorded(ms)) {
        return 0;
    }
    struct timespec request;
    request.tv_sec = ms / 1000;
    request.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return nanosleep(&request, nullptr);
}

void* memory_copy(void* dst, unsigned dst_len, const void* src, unsigned src_len) {
    std::memcpy(dst, src, src_len < dst_len ? src_len : dst_len);
    return dst;
}

void* memory_move(void* dst, unsigned dst_len, const void* src, unsigned src_len) {
    std::memmove(dst, src, src_len < dst_len ? src_len : dst_len);
    return dst;
}

long long get_now_milliseconds_time() {
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        return -1;
    }
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000 + seams::clock_offset().count();
}

long long get_current_time() {
    long long ms = get_now_milliseconds_time();
    return ms < 0 ? 0 : ms / 1000;
}

long long get_monotonic_nanoseconds() {
    uint32_t denom = g_timebase_denom.load();
    uint32_t numer = g_timebase_numer.load();
    if (denom == 0) {
        darwin::mach_timebase_info_data_t info;
        if (darwin::mach_timebase_info(&info) != darwin::kern_success || info.denom == 0) {
            return -1;
        }
        numer = info.numer;
        denom = info.denom;
        g_timebase_numer.store(numer);
        g_timebase_denom.store(denom);
    }
    unsigned __int128 ns = static_cast<unsigned __int128>(darwin::mach_absolute_time()) * numer / denom;
    return static_cast<long long>(ns) + seams::clock_offset().count() * 1000000LL;
}

long long get_tick_count() {
    long long ns = get_monotonic_nanoseconds();
    return ns < 0 ? -1 : ns / 1000000;
}

char get_file_system_separator() { return '/'; }

char get_local_path_seperator() { return '/'; }

void fd_zero(fd_set* set) {
    if (set != nullptr) {
        FD_ZERO(set);
    }
}

int fd_is_set(fd_set* set) {
    if (set == nullptr) {
        return 0;
    }
    for (int fd = 0; fd < FD_SETSIZE; ++fd) {
        if (FD_ISSET(fd, set)) {
            return 1;
        }
    }
    return 0;
}

bool walk_dir(bool recursive, const std::string& root, const WalkDirCallback& callback, int& error,
              std::string& error_path) {
    if (callback.empty()) {
        LVX_ASSERT_FAIL();
        error = EINVAL;
        error_path = root;
        return false;
    }
    std::deque<std::string> queue;
    queue.push_back(root);
    while (!queue.empty()) {
        std::string dir = queue.front();
        queue.pop_front();
        DIR* handle = opendir(dir.c_str());
        if (handle == nullptr) {
            error = errno;
            error_path = dir;
            internal_log(LOG_CLASS_ERROR, "open dir failed, errno %d, path %s", error, dir.c_str());
            return false;
        }
        DirCloser closer(handle);
        try {
            if (!walk_one_dir(handle, dir, recursive, callback, queue, error, error_path)) {
                return false;
            }
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "walk_dir callback exception[%s]", e.what());
            error = ECANCELED;
            error_path = dir;
            return false;
        } catch (...) {
            internal_log(LOG_CLASS_ERROR, "walk_dir callback exception[unknown]");
            error = ECANCELED;
            error_path = dir;
            return false;
        }
    }
    return true;
}

std::string get_current_librray_path() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&get_current_librray_path), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return "./";
    }
    std::string name = info.dli_fname;
    // A library opened by a relative name is reported by that name; the folder
    // must not depend on the working directory.
    if (name[0] != '/') {
        char* real = realpath(name.c_str(), nullptr);
        if (real == nullptr) {
            return "./";
        }
        name = real;
        std::free(real);
    }
    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "./";
    }
    return name.substr(0, slash + 1);
}

std::string get_res_file_path() {
    std::string dir = seams::resource_dir_override();
    if (!dir.empty()) {
        if (dir[0] == '/') {
            return dir.back() == '/' ? dir : dir + "/";
        }
        LVX_ASSERT_FAIL();
    }
    return bundle_folder("Resources", &darwin::main_bundle_resource_path);
}

std::string get_plugin_file_path() { return bundle_folder("PlugIns", &darwin::main_bundle_built_in_plugins_path); }

void exit_process() { std::exit(0); }

void get_check_version_files(std::vector<std::string>& out) { out.push_back("../Resources/app.asar"); }

int convert_domain_to_ip(const std::string& domain, std::string& ip) {
    LVX_CHECK_RETURN(!domain.empty(), -1);
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_flags = 0;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* list = nullptr;
    LVX_CHECK_RETURN(getaddrinfo(domain.c_str(), nullptr, &hints, &list) == 0, -1);
    std::unique_ptr<struct addrinfo, void (*)(struct addrinfo*)> owner(list, &freeaddrinfo);
    LVX_CHECK_RETURN(list != nullptr, -1);
    for (struct addrinfo* it = list; it != nullptr; it = it->ai_next) {
        if (it->ai_family == AF_INET) {
            LVX_CHECK_RETURN(it->ai_addr != nullptr, -1);
            char text[INET_ADDRSTRLEN] = {0};
            const struct sockaddr_in* in4 = reinterpret_cast<const struct sockaddr_in*>(it->ai_addr);
            if (inet_ntop(AF_INET, &in4->sin_addr, text, sizeof(text)) != nullptr) {
                ip = text;
            }
        } else if (it->ai_family == AF_INET6) {
            LVX_CHECK_RETURN(it->ai_addr != nullptr, -1);
            char text[128] = {0};
            const struct sockaddr_in6* in6 = reinterpret_cast<const struct sockaddr_in6*>(it->ai_addr);
            if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text)) != nullptr) {
                ip = text;
            }
            break;
        }
    }
    return 0;
}

long long get_file_ctime(const std::string& path) {
    LVX_CHECK_RETURN(!path.empty(), 0);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.st_ctime);
}

std::string get_file_trans_database_name() { return "transmission.db"; }

void* open_library(std::string path) {
    if (path.empty()) {
        return nullptr;
    }
    void* lib = dlopen(path.c_str(), RTLD_LAZY);
    if (lib == nullptr) {
        const char* reason = dlerror();
        if (reason == nullptr) {
            reason = "";
        }
        if (path.find("velloragent") != std::string::npos) {
            std::printf("open_library %s %s\n", path.c_str(), reason);
        } else {
            internal_log(LOG_CLASS_ERROR, "open_library %s %s", path.c_str(), reason);
        }
    }
    return lib;
}

int close_library(void* lib) {
    if (lib == nullptr) {
        return 1;
    }
    dlclose(lib);
    return 0;
}

void* get_library_func_addr(void* lib, std::string name) {
    if (lib == nullptr || name.empty()) {
        return nullptr;
    }
    return dlsym(lib, name.c_str());
}

// The sibling libraries are loaded by the host application, not here.
int register_library() { return 0; }

std::string get_personal_cache_data_dir(std::string uid, std::string /*ignored*/, std::string name) {
    if (uid.empty()) {
        return std::string();
    }
    // Without a name every such user would share one folder.
    if (name.empty()) {
        name = "quendra_" + uid;
    }
    LVX_CHECK_RETURN(
        name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
        std::string());
    return get_app_cache_data_dir() + "/" + name;
}

void get_file_hidden_path(const std::string& path, std::string& out) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        out = path;
        return;
    }
    out = path.substr(0, slash + 1) + "." + path.substr(slash + 1);
}

void set_file_hidden(const std::string& path) { internal_log(LOG_CLASS_INFO, "set_file_hidden %s", path.c_str()); }

bool is_file_hidden(const std::string& /*path*/) { return false; }

int str_nocase_compare(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

std::string get_user_name() {
    char name[256] = {0};
    if (getlogin_r(name, sizeof(name)) != 0) {
        return std::string();
    }
    return name;
}

bool is_access_denied(std::string path, bool& denied) {
    denied = false;
    std::string folder = path;
    for (;;) {
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            break;
        }
        size_t slash = folder.find_last_of('/');
        LVX_CHECK_RETURN(slash != std::string::npos && slash != 0, false);
        folder = folder.substr(0, slash);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string probe = folder + "/" + util::generate_uuid_text() + ".dylib";
        // Exclusive create: a file of that name that someone else made is never
        // touched, and only the file made here is removed.
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            denied = true;
            return true;
        }
        close(fd);
        if (unlink(probe.c_str()) != 0) {
            internal_log(LOG_CLASS_WARNING, "is_access_denied remove tmp file throw exception");
        }
        return true;
    }
    return false;
}

bool set_file_attribute(const std::string& path, const std::string& name, const std::string& value) {
    return darwin::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0, darwin::xattr_create) == 0;
}

std::wstring utf8string_to_wstring(const std::string& text) {
    return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::skip);
}

std::wstring utf8string_to_wstring(const char* text, int len) {
    if (text == nullptr || len <= 0) {
        return std::wstring();
    }
    return utf8string_to_wstring(std::string(text, static_cast<size_t>(len)));
}

std::string wstring_to_utf8string(const std::wstring& text) {
    return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

std::string wstring_to_utf8string(const wchar_t* text, int len) {
    if (text == nullptr || len <= 0) {
        return std::string();
    }
    return wstring_to_utf8string(std::wstring(text, static_cast<size_t>(len)));
}

long long change_to_big_end(long long value) {
    return static_cast<long long>(__builtin_bswap64(static_cast<uint64_t>(value)));
}

bool get_ie_proxy_info(int& /*type*/, std::string& /*host*/, int& /*port*/) { return false; }

std::string get_app_tmp_dir() { return get_app_cache_data_dir() + "/tmp"; }

std::string multi_platform_to_utf8(const std::string& text) { return text; }

std::string get_document_dir() { return std::string(); }

std::string get_system_encoding() {
    std::string overridden = seams::system_encoding_override();
    if (!overridden.empty()) {
        return overridden;
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr ? std::string(codeset) : std::string();
}

bool create_short_cut(const std::string& /*target*/, const std::string& /*link*/) { return true; }

void get_extension_status(EBrowserType type, EBrowserExtensionStatus& status) {
    status = BROWSER_EXTENSION_NO_BROWSER;
    std::string id;
    if (type == BROWSER_TYPE_WITHOUT_EXTENSION || !browser_extension_id(id)) {
        return;
    }
    std::string chrome = chrome_dir();
    if (!path_exists(chrome)) {
        return;
    }
    status = path_exists(chrome + "/External Extensions/" + id + ".json") ? BROWSER_EXTENSION_INSTALLED
                                                                          : BROWSER_EXTENSION_NOT_INSTALLED;
}

bool install_browser_extension(EBrowserType type) {
    std::string id;
    if (type == BROWSER_TYPE_WITHOUT_EXTENSION || !browser_extension_id(id)) {
        return false;
    }
    std::string target = chrome_dir() + "/External Extensions";
    utility::create_dir(target);
    try {
        namespace fs = boost::filesystem;
        fs::copy_file(get_res_file_path() + id + ".json", target + "/" + id + ".json",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(get_plugin_file_path() + g_browser_extension_file, target + "/" + g_browser_extension_file,
                      fs::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "copy_file exception[%s]", e.what());
        return false;
    }
    return true;
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
