// The Finder sidebar entry and the aliases of the synchronised folder.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <boost/filesystem.hpp>

#include "base/darwin/foundation.h"
#include "base/darwin/shared_file_list.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/util.h"
#include "utility/utility.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

const char g_sync_folder_name[] = "同步空间";
const char g_former_sync_folder_name[] = "工作空间";

// The last sidebar alias this process made.
std::mutex g_pre_link_mutex;
std::string g_pre_link_path;

std::atomic<unsigned> g_link_counter(0);

bool is_link(const std::string& path, bool& exists) {
    struct stat st;
    exists = ::lstat(path.c_str(), &st) == 0;
    return exists && S_ISLNK(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string link_target(const std::string& path) {
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return n > 0 && static_cast<size_t>(n) < buffer.size() ? std::string(buffer.data(), static_cast<size_t>(n))
                                                           : std::string();
}

// Removes the alias when it is a symbolic link; anything else stays.
bool remove_alias_link(const std::string& alias) {
    bool exists = false;
    if (is_link(alias, exists)) {
        return ::unlink(alias.c_str()) == 0 || errno == ENOENT;
    }
    if (exists) {
        internal_log(LOG_CLASS_WARNING, "alias is no link, left alone[%s]", alias.c_str());
        return false;
    }
    return true;
}

// Makes the alias a symbolic link to target: made where nothing is, replaced
// in place where a link to something else is, never put over anything else.
bool place_alias_link(const std::string& alias, const std::string& target) {
    bool exists = false;
    bool link = is_link(alias, exists);
    if (exists && !link) {
        internal_log(LOG_CLASS_WARNING, "alias is no link, left alone[%s]", alias.c_str());
        return false;
    }
    if (link && link_target(alias) == target) {
        return true;
    }
    if (!exists) {
        return ::symlink(target.c_str(), alias.c_str()) == 0;
    }
    size_t slash = alias.find_last_of('/');
    std::string temp = alias.substr(0, slash + 1) + "." + alias.substr(slash + 1) + ".new." +
                       std::to_string(::getpid()) + "." + std::to_string(g_link_counter++);
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
        return false;
    }
    if (std::rename(temp.c_str(), alias.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int safe_delete(const std::string& path, bool wait) {
    LVX_CHECK_RETURN(!path.empty(), 0);
    try {
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
        if (ec) {
            return 0;
        }
        if (wait) {
            sleep(500);
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string get_link_alias_path(const std::string& uid) {
    LVX_CHECK_RETURN(!uid.empty(), std::string());
    boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
    LVX_CHECK_RETURN(manager, std::string());
    try {
        std::string cache;
        manager->get_personal_cache_dir(cache);
        // Before login there is no cache folder: nothing may land in the
        // working directory instead.
        LVX_CHECK_RETURN(!cache.empty() && cache[0] == get_local_path_seperator(), std::string());
        if (cache.back() != get_local_path_seperator()) {
            cache += get_local_path_seperator();
        }
        std::string folder = cache + util::md5(util::to_lower_utf8(uid));
        if (utility::create_dir(folder) != BROWSER_CODE_SUCCESS) {
            return std::string();
        }
        return folder + get_local_path_seperator() + g_sync_folder_name;
    } catch (const std::exception&) {
        return std::string();
    }
}

bool refresh_sidebar_link_alias(const std::string& target) {
    try {
        LVX_CHECK_RETURN(!target.empty(), false);
        boost::shared_ptr<weburl::WebUrlManager> manager = get_weburlmanager();
        LVX_CHECK_RETURN(manager, false);
        std::string alias = get_link_alias_path(manager->get_uk());
        LVX_CHECK_RETURN(!alias.empty(), false);
        std::lock_guard<std::mutex> lock(g_pre_link_mutex);
        if (!g_pre_link_path.empty() && g_pre_link_path != alias && !same_file(g_pre_link_path, alias)) {
            remove_alias_link(g_pre_link_path);
        }
        if (!place_alias_link(alias, target)) {
            return false;
        }
        g_pre_link_path = alias;
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "refresh alias error exception[%s]", e.what());
        return false;
    }
}

int set_side_bar(const std::string& target, bool show) {
    if (!show) {
        sidebar_remove(g_sync_folder_name);
        return 1;
    }
    if (target.empty() || !refresh_sidebar_link_alias(target)) {
        return 0;
    }
    std::string alias;
    {
        std::lock_guard<std::mutex> lock(g_pre_link_mutex);
        alias = g_pre_link_path;
    }
    boost::optional<darwin::SharedFileList> list = darwin::SharedFileList::create(darwin::SharedFileListKind::favorite_items);
    if (!list) {
        return 0;
    }
    sidebar_remove(g_sync_folder_name);
    return list->insert_item_url(false, "", darwin::file_url_with_path(alias, false).absolute_string) ? 1 : 0;
}

bool sidebar_remove(const std::string& name) {
    boost::optional<darwin::SharedFileList> list = darwin::SharedFileList::create(darwin::SharedFileListKind::favorite_items);
    if (!list) {
        return false;
    }
    boost::optional<std::vector<darwin::SharedFileListItem>> items = list->copy_snapshot();
    if (!items) {
        internal_log(LOG_CLASS_ERROR, "find LSSharedFileListCopySnapshot error");
        return false;
    }
    bool all = util::to_lower_utf8(name) == "all";
    for (const auto& item : *items) {
        if (item.id == 0) {
            internal_log(LOG_CLASS_ERROR, "find LSSharedFileListItemRef error");
            continue;
        }
        if (all) {
            list->item_remove(item.id);
            continue;
        }
        if (item.display_name.empty()) {
            internal_log(LOG_CLASS_ERROR, "find LSSharedFileListItemCopyDisplayName error");
            continue;
        }
        if (item.display_name == name) {
            list->item_remove(item.id);
            break;
        }
    }
    return true;
}

void remove_old_side_bar() {
    try {
        sidebar_remove(g_former_sync_folder_name);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "remove_old_side_bar exception[%s]", e.what());
    }
}

std::string get_desktop_alias_path(bool old) {
    std::vector<darwin::Url> desktop = darwin::urls_for_desktop_directory();
    if (desktop.empty() || desktop[0].path.empty()) {
        return std::string();
    }
    return desktop[0].path + get_local_path_seperator() + (old ? g_former_sync_folder_name : g_sync_folder_name);
}

bool set_desktop_alias(const std::string& target, bool show) {
    try {
        std::string alias = get_desktop_alias_path(false);
        if (alias.empty()) {
            return false;
        }
        if (!show) {
            return remove_alias_link(alias);
        }
        LVX_CHECK_RETURN(!target.empty(), false);
        return place_alias_link(alias, target);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "set alias error exception[%s]", e.what());
        return false;
    }
}

void remove_old_desktop_alias() {
    try {
        std::string alias = get_desktop_alias_path(true);
        if (!alias.empty()) {
            remove_alias_link(alias);
        }
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "remove_old_desktop_alias exception[%s]", e.what());
    }
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
