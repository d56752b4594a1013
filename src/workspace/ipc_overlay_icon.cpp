#include "workspace/ipc_overlay_icon.h"

#include <cstdlib>
#include <sstream>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "base/darwin/pluginkit.h"
#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/util.h"

#ifndef LUMIVEX_HOST_BUNDLE_ID
#error "LUMIVEX_HOST_BUNDLE_ID names the host application's bundle identifier"
#endif
#ifndef LUMIVEX_APP_GROUP_ID
#error "LUMIVEX_APP_GROUP_ID names the application group of the host and its Finder Sync extension"
#endif

namespace quendra {
namespace drovik {
namespace workspace {

namespace {

namespace darwin = base::darwin;
namespace platform = base::platform;

const char* const g_supported_keys[] = {
    "log_status",   "sync_user_dir",     "root_dir",        "sync_list",         "sync_dir_list", "heart_beat",
    "change",       "refresh",           "history",         "error_reason",      "move_to_sync",  "cloud_print",
    "ent_log_status", "ent_sync_user_dir", "ent_root_dir",  "ent_sync_list",     "ent_sync_dir_list", "ent_change",
};

// The events an observer may be added for; every one reaches its observer.
const char* const g_observable_events[] = {
    "change",           "refresh",           "history",         "error_reason",
    "move_to_sync",     "cloud_print",       "change_sync_dir", "add_blacklist_dir",
    "delete_blacklist_dir", "ent_change",    "change_ent_sync_dir",
};

// The keys write_value takes; read_value takes the first eleven.
const char* const g_writable_keys[] = {
    "log_status",     "sync_user_dir",     "root_dir",     "sync_list",     "sync_dir_list",
    "heart_beat",     "ent_log_status",    "ent_sync_user_dir", "ent_root_dir", "ent_sync_list",
    "ent_sync_dir_list", "sync_dir_blacklist", "ent_sync_enable",
};
const size_t g_readable_key_count = 11;

const struct {
    const char* key;
    const char* text;
} g_descriptions[] = {
    {"log_status", "属性：获取登陆状态 ， 0 为未登录，2 为在线 ，3 为离线 ， 4 为在线锁定 5 为离线锁定"},
    {"sync_user_dir", "属性：用户同步数据数据库存放目录"},
    {"root_dir", "属性：同步根目录"},
    {"sync_list", "属性：正在同步任务列表，以‘｜’分割"},
    {"sync_dir_list", "属性：同步目录列表，以‘｜’分割"},
    {"refresh", "事件：用于通知刷新目录，刷新指定path的目录，当为目标为'*'刷新同步目录根目录"},
    {"change", "事件：用于修改指定文件状态"},
    {"history", "事件：用于appex通知主进程，获取历史信息"},
    {"error_reason", "事件：用于appex通知主进程，获取错误原因"},
    {"move_to_sync", "事件：用于appex通知主进程，移动至同步空间"},
};

const struct {
    const char* element;
    const char* key;
} g_xml_fields[] = {
    {"ipcdata.status.login_status", "log_status"},
    {"ipcdata.sync.sync_user_path", "sync_user_dir"},
    {"ipcdata.sync.sync_root_path", "root_dir"},
    {"ipcdata.sync.synchronizing_file_list", "sync_list"},
    {"ipcdata.sync.sync_dir_list", "sync_dir_list"},
};

const char g_heart_beat_key[] = "heart_beat";
const char g_path_key[] = "path";
const char g_status_key[] = "status";

const int g_post_pause_ms = 10;
const int g_restart_pause_ms = 500;

template <size_t N>
bool listed(const char* const (&list)[N], const std::string& name, size_t count = N) {
    for (size_t i = 0; i < count && i < N; ++i) {
        if (name == list[i]) {
            return true;
        }
    }
    return false;
}

std::string setting_or(const char* key, const std::string& fallback) {
    std::string value;
    if (base::util::get_app_setting_value_by_key("application", key, value, false) && !value.empty()) {
        return value;
    }
    return fallback;
}

// The identifier becomes an argument of pluginkit: letters, digits, '.' and
// '-', not starting like an option.
bool is_extension_id(const std::string& id) {
    if (id.empty() || id[0] == '-' || id[0] == '.') {
        return false;
    }
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string value_or_empty(const std::map<std::string, std::string>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? std::string() : it->second;
}

}  // namespace

IPCOverlayIcon::IPCOverlayIcon()
    : _supported_keys(std::begin(g_supported_keys), std::end(g_supported_keys)),
      _fail_count(0),
      _restart_count(0),
      _heartbeat_timeout(6),
      _fail_threshold(3),
      _max_restarts(3),
      _center(nullptr) {}

IPCOverlayIcon::~IPCOverlayIcon() {
    // The center must not call into a destroyed object.
    darwin::notification_center_remove_every_observer(darwin::get_darwin_notify_center(), this);
}

int IPCOverlayIcon::initialize() {
    std::string suite = setting_or("finder_sync_suite", LUMIVEX_APP_GROUP_ID);
    boost::optional<darwin::UserDefaults> shared = darwin::UserDefaults::init_with_suite_name(suite);
    if (!shared) {
        internal_log(LOG_CLASS_ERROR, "IPCOverlayIcon::initialize suite unusable[%s]", suite.c_str());
        return BROWSER_CODE_FAILED;
    }
    {
        std::lock_guard<std::mutex> lock(_link_mutex);
        _shared_data = shared;
        _center = darwin::get_darwin_notify_center();
        _extension_id = setting_or("finder_sync_extension_id", std::string(LUMIVEX_HOST_BUNDLE_ID) + ".FinderSync");
    }
    shared->set_string(std::to_string(platform::get_now_milliseconds_time() / 1000), g_heart_beat_key);
    use_finder_sync();
    return BROWSER_CODE_SUCCESS;
}

void IPCOverlayIcon::uninitialize() {
    ignore_finder_sync();
    darwin::NotificationCenterRef taken = nullptr;
    {
        std::lock_guard<std::mutex> lock(_link_mutex);
        std::swap(taken, _center);
    }
    // Not under _observer_mutex: removing waits for a delivery in progress,
    // which may be waiting for that lock.
    darwin::notification_center_remove_every_observer(taken, this);
    std::map<std::string, IPCObserverCallback> dropped;
    {
        std::lock_guard<std::mutex> lock(_observer_mutex);
        dropped.swap(_observers);
    }
}

boost::optional<darwin::UserDefaults> IPCOverlayIcon::shared_data() {
    std::lock_guard<std::mutex> lock(_link_mutex);
    return _shared_data;
}

darwin::NotificationCenterRef IPCOverlayIcon::center() {
    std::lock_guard<std::mutex> lock(_link_mutex);
    return _center;
}

bool IPCOverlayIcon::add_observer(const std::string& event, const IPCObserverCallback& callback) {
    if (!listed(g_observable_events, event) || !callback) {
        return false;
    }
    darwin::NotificationCenterRef link = center();
    LVX_CHECK_RETURN(link != nullptr, false);
    {
        std::lock_guard<std::mutex> lock(_observer_mutex);
        _observers[event] = callback;
    }
    if (!darwin::notification_center_add_observer(link, this, &IPCOverlayIcon::darwin_observer_method, event)) {
        std::lock_guard<std::mutex> lock(_observer_mutex);
        _observers.erase(event);
        return false;
    }
    return true;
}

void IPCOverlayIcon::darwin_observer_method(darwin::NotificationCenterRef /*center*/, void* observer,
                                            const std::string& name) {
    try {
        static_cast<IPCOverlayIcon*>(observer)->notify_observer(name);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "IPCOverlayIcon::notify_observer exception[%s]", e.what());
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "IPCOverlayIcon::notify_observer exception[unknown]");
    }
}

void IPCOverlayIcon::notify_observer(const std::string& event) {
    IPCObserverCallback callback;
    {
        std::lock_guard<std::mutex> lock(_observer_mutex);
        auto it = _observers.find(event);
        if (it == _observers.end()) {
            return;
        }
        callback = it->second;
    }
    std::map<std::string, std::string> data;
    boost::optional<darwin::UserDefaults> shared = shared_data();
    for (const char* key : {g_path_key, g_status_key}) {
        boost::optional<std::string> value = shared ? shared->string_for_key(key) : boost::none;
        data[key] = value ? *value : std::string();
    }
    callback(event, data);
}

bool IPCOverlayIcon::post_event(const std::string& event, const std::map<std::string, std::string>& data) {
    darwin::NotificationCenterRef link = center();
    boost::optional<darwin::UserDefaults> shared = shared_data();
    LVX_CHECK_RETURN(link != nullptr && shared && !event.empty() && event.size() <= darwin::max_notification_name,
                     false);
    platform::sleep(g_post_pause_ms);
    if (!check_finder_sync_alive()) {
        std::lock_guard<std::mutex> lock(_state_mutex);
        use_finder_sync();
        if (++_fail_count >= _fail_threshold) {
            if (_restart_count < _max_restarts) {
                restart_finder_sync();
                ++_restart_count;
            }
            _fail_count = 0;
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_state_mutex);
        _fail_count = 0;
    }
    bool written = shared->set_string(value_or_empty(data, g_path_key), g_path_key) &&
                   shared->set_string(value_or_empty(data, g_status_key), g_status_key);
    return written && darwin::notification_center_post_notification(link, event, true);
}

bool IPCOverlayIcon::check_finder_sync_alive() {
    boost::optional<darwin::UserDefaults> shared = shared_data();
    boost::optional<std::string> text = shared ? shared->string_for_key(g_heart_beat_key) : boost::none;
    if (!text || text->empty()) {
        return false;
    }
    long long beat = 0;
    try {
        beat = boost::lexical_cast<long long>(*text);
    } catch (const boost::bad_lexical_cast& e) {
        // The system's own text, though it names another function.
        internal_log(LOG_CLASS_ERROR, "is_instant_speed_statistic_enable lexical_cast %s", e.what());
        return false;
    }
    long long now = platform::get_current_time();
    return std::llabs(now - beat) <= _heartbeat_timeout;
}

bool IPCOverlayIcon::write_value(const std::string& key, const std::string& value) {
    if (!listed(g_writable_keys, key)) {
        return false;
    }
    boost::optional<darwin::UserDefaults> shared = shared_data();
    LVX_CHECK_RETURN(shared, false);
    return shared->set_string(value, key);
}

bool IPCOverlayIcon::read_value(const std::string& key, std::string& value) {
    if (!listed(g_writable_keys, key, g_readable_key_count)) {
        return false;
    }
    boost::optional<darwin::UserDefaults> shared = shared_data();
    LVX_CHECK_RETURN(shared, false);
    boost::optional<std::string> text = shared->string_for_key(key);
    value = text ? *text : std::string();
    return true;
}

std::vector<std::string> IPCOverlayIcon::get_key_supported() { return _supported_keys; }

std::string IPCOverlayIcon::get_describe_from_key(const std::string& key) {
    for (const auto& description : g_descriptions) {
        if (key == description.key) {
            return description.text;
        }
    }
    return std::string();
}

bool IPCOverlayIcon::write_value_with_xml(const std::string& xml) {
    try {
        std::istringstream in(xml);
        boost::property_tree::ptree tree;
        boost::property_tree::read_xml(in, tree);
        for (const auto& field : g_xml_fields) {
            if (!write_value(field.key, tree.get<std::string>(field.element))) {
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "IPCOverlayIcon::write_value_with_xmlexception %s", e.what());
        return false;
    }
}

int IPCOverlayIcon::add_move_to_sync_static() { return 0; }

int IPCOverlayIcon::add_finder_sync_static(bool /*add*/) { return 0; }

void IPCOverlayIcon::run_pluginkit(const char* election) {
    std::string id;
    {
        std::lock_guard<std::mutex> lock(_link_mutex);
        id = _extension_id;
    }
    if (!is_extension_id(id)) {
        internal_log(LOG_CLASS_ERROR, "finder sync extension id refused[%s]", id.c_str());
        return;
    }
    int status = darwin::run_pluginkit({"-e", election, "-i", id});
    if (status != 0) {
        internal_log(LOG_CLASS_WARNING, "pluginkit -e %s -i %s failed[%d]", election, id.c_str(), status);
    }
}

void IPCOverlayIcon::use_finder_sync() { run_pluginkit("use"); }

void IPCOverlayIcon::ignore_finder_sync() { run_pluginkit("ignore"); }

void IPCOverlayIcon::restart_finder_sync() {
    ignore_finder_sync();
    platform::sleep(g_restart_pause_ms);
    use_finder_sync();
}

}  // namespace workspace
}  // namespace drovik
}  // namespace quendra
