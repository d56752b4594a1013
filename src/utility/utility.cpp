#include "utility/utility.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <list>
#include <exception>

#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include "base/http/http_engine.h"
#include "base/log.h"
#include "base/util.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace utility {

namespace {

namespace fs = boost::filesystem;

// The link itself counts: a dangling symbolic link is a path that exists.
bool exists_as_anything(const fs::path& path) {
    boost::system::error_code ec;
    fs::file_type type = fs::symlink_status(path, ec).type();
    return type != fs::file_not_found && type != fs::status_error;
}

BrowserCode create_dir_path(const fs::path& path) {
    if (exists_as_anything(path)) {
        return BROWSER_CODE_SUCCESS;
    }
    fs::path parent = path.parent_path();
    if (!parent.empty() && create_dir_path(parent) != BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_FAILED;
    }
    // False when someone else made the folder meanwhile: it is there all the
    // same. Any other failure throws.
    fs::create_directory(path);
    return BROWSER_CODE_SUCCESS;
}

// The user id as the client handed it in: an optional sign and decimal digits.
long long user_id_number(const std::string& uk) { return boost::lexical_cast<long long>(uk); }

}  // namespace

boost::shared_ptr<base::http::HttpEngine> get_http_engine() { return base::http::g_object_http_engine.get(); }

boost::shared_ptr<weburl::WebUrlManager> get_web_url_manager() { return get_weburlmanager(); }

void get_useragent_and_cookie(std::string& user_agent_line, std::string& cookie) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    if (!manager) {
        LVX_ASSERT_FAIL();
        return;
    }
    std::string user_agent;
    manager->get_user_agent(user_agent);
    user_agent_line = "User-Agent: " + user_agent;
    std::list<std::string> cookies;
    manager->get_cookies(cookies);
    base::util::cookie_add_domain(cookies, cookie);
}

int get_accurate_local_path(std::string local_path, std::string server_path, std::string& out) {
    size_t backslash = local_path.find_last_of('\\');
    std::string dir = backslash == std::string::npos ? local_path : local_path.substr(0, backslash + 1);
    size_t slash = server_path.find_last_of('/');
    std::string name = slash == std::string::npos ? server_path : server_path.substr(slash + 1);
    out = dir + name;
    return 0;
}

BrowserCode create_dir(const std::string& path) {
    if (path.empty()) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    try {
        // "a/b/" names the folder "a/b"; with the separator kept the folder
        // would count as already present once its parent step made it.
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return create_dir_path(fs::path(folder));
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "utility::create_dir exception[%s]", e.what());
        return BROWSER_CODE_FAILED;
    }
}

BrowserCode is_instant_speed_statistic_enable(bool& enabled) {
    enabled = false;
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    const char* percent_key = "statistic_sample_percent";
    const char* mod_key = "statistic_sample_mod";
    if (manager->get_vip_flag() != 0) {
        percent_key = "statistic_member_sample_percent";
        mod_key = "statistic_member_sample_mod";
    } else if (!manager->get_speedup_param().empty()) {
        percent_key = "statistic_speedup_sample_percent";
        mod_key = "statistic_speedup_sample_mod";
    }
    long long percent = 100;
    long long mod = 100;
    base::util::get_app_setting_value_by_key("system_limit", percent_key, percent);
    base::util::get_app_setting_value_by_key("system_limit", mod_key, mod);
    LVX_CHECK_RETURN(percent >= 0 && mod >= 1, BROWSER_CODE_FAILED);
    long long uk = 0;
    try {
        uk = user_id_number(manager->get_uk());
    } catch (const std::exception& e) {
        internal_log(lumivex::LOG_CLASS_ERROR, "is_instant_speed_statistic_enable lexical_cast %s", e.what());
    }
    enabled = uk % mod < percent;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode get_uk(long long& uk) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, 2);
    try {
        uk = user_id_number(manager->get_uk());
        return BROWSER_CODE_SUCCESS;
    } catch (const std::exception&) {
        return BROWSER_CODE_FAILED;
    }
}

int get_file_info(const std::string& path, long long& mtime, long long& size) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        internal_log(lumivex::LOG_CLASS_ERROR, "get_file_info stat %s failed with errno %d", path.c_str(), errno);
        return 1;
    }
    mtime = static_cast<long long>(info.st_mtime);
    size = S_ISDIR(info.st_mode) ? 0 : static_cast<long long>(info.st_size);
    return 0;
}

int get_personal_proxy(const std::string& /*user*/, int& /*type*/, std::string& /*host*/, int& /*port*/) { return 1; }

BrowserCode get_sync_status_cache_db_name(std::string path, long long uk, std::string& name) {
    if (path.empty() || uk <= 0) {
        return BROWSER_CODE_FAILED;
    }
    std::string digest = base::util::md5((boost::format("%1%|%2%") % base::util::to_lower_utf8(path) % uk).str());
    if (digest.empty()) {
        return BROWSER_CODE_FAILED;
    }
    name = "S" + digest + ".db";
    return BROWSER_CODE_SUCCESS;
}

BrowserCode mas_move_sync_status_db(std::string source_dir, std::string target_dir) {
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_FAILED);
    try {
        std::string name;
        // Without a name the paths below would be the directories themselves,
        // and the removal would take the whole source directory.
        if (get_sync_status_cache_db_name("/_ulv_.workspace", user_id_number(manager->get_uk()), name) !=
            BROWSER_CODE_SUCCESS) {
            return BROWSER_CODE_FAILED;
        }
        const fs::path source(source_dir + name);
        const fs::path target(target_dir + name);
        if (!exists_as_anything(target_dir)) {
            create_dir(target_dir);
        }
        if (!exists_as_anything(source)) {
            return BROWSER_CODE_SUCCESS;
        }
        boost::system::error_code ec;
        fs::copy_file(source, target, fs::copy_option::fail_if_exists, ec);
        if (ec) {
            return BROWSER_CODE_FAILED;
        }
        fs::remove_all(source);
        return BROWSER_CODE_SUCCESS;
    } catch (const std::exception& e) {
        internal_log(lumivex::LOG_CLASS_ERROR, "mas_move_sync_status_db exception[%s]", e.what());
        return BROWSER_CODE_FAILED;
    }
}

int get_file_type(const std::string& path, std::string& type) {
    const std::string name = base::util::get_file_name(path);
    std::string::size_type dot = name.rfind('.');
    if (!name.empty() && dot != std::string::npos) {
        type = name.substr(dot + 1);
    }
    return 0;
}

BrowserCode get_non_collision_path(const std::string& path, int& counter, std::string& free_path) {
    LVX_CHECK_RETURN(!path.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    std::string type;
    get_file_type(path, type);
    const std::string extension = type.empty() ? std::string() : "." + type;
    const std::string stem = path.substr(0, path.size() - extension.size());
    std::string candidate;
    try {
        while (counter < INT_MAX) {
            candidate = stem + (counter > 0 ? "(" + std::to_string(counter) + ")" : std::string()) + extension;
            ++counter;
            if (!exists_as_anything(fs::path(candidate))) {
                break;
            }
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "get_non_collision_path exception[%s]", e.what());
    }
    LVX_CHECK_RETURN(counter < INT_MAX, BROWSER_CODE_FAILED);
    free_path = candidate;
    return BROWSER_CODE_SUCCESS;
}

}  // namespace utility
}  // namespace drovik
}  // namespace quendra
