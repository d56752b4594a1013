#include "base/platform_api_mac_oc_fun.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/darwin/app_kit.h"
#include "base/darwin/core_services.h"
#include "base/darwin/foundation.h"
#include "base/darwin/sysctl.h"
#include "base/log.h"
#include "base/platform_api_mac.h"

#ifndef LUMIVEX_HOST_BUNDLE_ID
#error "LUMIVEX_HOST_BUNDLE_ID names the host application's bundle identifier"
#endif

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

// URLByResolvingBookmarkData options: with security scope, without mounting.
const unsigned long g_bookmark_resolution_options = 0x600;

std::string drop_one_separator(std::string dir) {
    if (!dir.empty() && dir.back() == get_local_path_seperator()) {
        dir.pop_back();
    }
    return dir;
}

}  // namespace

std::string get_env_home_dir() {
    const char* home = std::getenv("HOME");
    return drop_one_separator(home != nullptr ? home : "");
}

std::string get_app_cache_data_dir() {
    return get_env_home_dir() + "/Library/Application Support/" + LUMIVEX_HOST_BUNDLE_ID;
}

std::string get_app_def_download_dir() { return get_env_home_dir() + "/Downloads"; }

std::string get_app_remote_download_dir() { return get_app_def_download_dir() + "/RemoteDownload"; }

std::string get_app_def_sync_dir() {
    std::string home = darwin::home_directory();
    if (home.empty()) {
        return std::string();
    }
    return drop_one_separator(home) + "/Downloads/同步空间";
}

std::string get_default_sync_root_dir(const std::string& name) {
    std::string home = darwin::home_directory();
    if (home.empty()) {
        return std::string();
    }
    std::string downloads = drop_one_separator(home) + "/Downloads";
    return name.empty() ? downloads : downloads + "/" + name;
}

int custorm_str_compare_logical(const std::string& a, const std::string& b) {
    return darwin::localized_standard_compare(a, b);
}

std::string get_cpu_type() {
    size_t size = 0;
    if (darwin::sysctlbyname("machdep.cpu.brand_string", nullptr, &size, nullptr, 0) != 0 || size == 0) {
        return std::string();
    }
    std::vector<char> buffer(size + 1, '\0');
    if (darwin::sysctlbyname("machdep.cpu.brand_string", buffer.data(), &size, nullptr, 0) != 0) {
        return std::string();
    }
    return std::string(buffer.data());
}

std::string get_system_version() {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t bug_fix = 0;
    if (darwin::gestalt(darwin::gestalt_system_version_major, &major) != darwin::no_err ||
        darwin::gestalt(darwin::gestalt_system_version_minor, &minor) != darwin::no_err ||
        darwin::gestalt(darwin::gestalt_system_version_bug_fix, &bug_fix) != darwin::no_err) {
        return std::string();
    }
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bug_fix);
}

// The library never takes a power-management assertion.
bool get_enable_sleep() { return true; }

int shutdown_system() { return 1; }

int send_apple_event_to_system(unsigned int /*code*/) { return 0; }

int remove_to_recycle_bin(const std::string& path) {
    LVX_CHECK_RETURN(!path.empty() && darwin::is_utf8_string(path), 0);
    // NSString's path components: trailing separators name no component.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    size_t slash = trimmed.find_last_of('/');
    std::string source;
    std::string file = trimmed;
    if (slash != std::string::npos) {
        source = slash == 0 ? std::string("/") : trimmed.substr(0, slash);
        file = trimmed.substr(slash + 1);
    }
    int tag = 0;
    bool moved = darwin::workspace_recycle(source, std::vector<std::string>{file}, &tag);
    if (!moved) {
        internal_log(LOG_CLASS_WARNING, "remove_to_recycle_bin failed, tag %d", tag);
    }
    return moved ? 1 : 0;
}

int show_in_local(const std::vector<std::string>& urls) {
    std::vector<darwin::Url> selected;
    for (const auto& text : urls) {
        boost::optional<darwin::Url> url = darwin::url_with_string(text);
        if (url && url->is_file_url()) {
            selected.push_back(*url);
        }
    }
    LVX_CHECK_RETURN(!selected.empty(), 0);
    darwin::activate_file_viewer_selecting_urls(selected);
    return 1;
}

bool get_is_removable_drive(const std::string& path, bool& removable) {
    bool internal = true;
    std::string error;
    if (!darwin::url_volume_is_internal(path, internal, error)) {
        internal_log(LOG_CLASS_ERROR, "mac:get_is_removable_drive error: %s", error.c_str());
        return false;
    }
    removable = !internal;
    return true;
}

bool start_accessing_security_scoped_resource(std::string& bookmark) {
    LVX_CHECK_RETURN(!bookmark.empty(), false);
    boost::optional<std::string> data = darwin::data_with_base64_encoded_string(bookmark);
    LVX_CHECK_RETURN(data, false);
    bool stale = false;
    std::string error;
    boost::optional<darwin::Url> url =
        darwin::url_by_resolving_bookmark_data(*data, g_bookmark_resolution_options, stale, error);
    LVX_CHECK_RETURN(url, false);
    if (stale) {
        return false;
    }
    darwin::start_accessing_security_scoped_resource(*url);
    bookmark = url->absolute_string;
    return true;
}

bool stop_accessing_security_scoped_resource(const std::string& url) {
    LVX_CHECK_RETURN(!url.empty(), false);
    boost::optional<darwin::Url> resource = darwin::url_with_string(url);
    LVX_CHECK_RETURN(resource, false);
    darwin::stop_accessing_security_scoped_resource(*resource);
    return true;
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
