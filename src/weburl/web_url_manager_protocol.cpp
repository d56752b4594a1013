// The choice between the HTTPS and the plain-HTTP root, and the process-wide
// fall-back to HTTP when HTTPS keeps failing in a way the settings name.

#include <algorithm>
#include <string>
#include <vector>

#include <boost/bind/bind.hpp>

#include "base/http/http_engine.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/url_parser.h"
#include "base/util.h"
#include "utility/utility.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace weburl {

namespace {

const char kSection[] = "system_limit";
const char kObserverName[] = "web_url_manager";
const int kMinRollbackWindowSeconds = 1200;

}  // namespace

bool WebUrlManager::is_using_https(int retry, int http_code, int network_code) {
    // Held for the whole decision, settings reads included, so that two
    // builders never both start a window or both count the same slot.
    boost::recursive_mutex::scoped_lock lock(_mtx);
    int switch_https = 1;
    base::util::get_app_setting_value_by_key(kSection, "network_switch_https", switch_https);
    if (switch_https == 0) {
        return false;
    }
    int window = 43200;
    base::util::get_app_setting_value_by_key(kSection, "network_rollback_https_time", window);
    window = std::max(window, kMinRollbackWindowSeconds);
    if (_in_global_rollback) {
        long long elapsed = (base::platform::get_tick_count() - _rollback_start_tick) / 1000;
        if (elapsed < window) {
            return false;
        }
        _in_global_rollback = false;
        internal_log(lumivex::LOG_CLASS_ERROR, "HTTPS全局回退时间[%ds]耗尽，退出全局回退", static_cast<int>(elapsed));
    }
    bool need = is_need_rollback_https(retry, http_code, network_code);
    if (need) {
        int max_count = 30;
        base::util::get_app_setting_value_by_key(kSection, "network_rollback_https_count", max_count);
        if (++_rollback_count >= max_count) {
            _rollback_start_tick = base::platform::get_tick_count();
            _in_global_rollback = true;
            _rollback_count = 0;
            internal_log(lumivex::LOG_CLASS_ERROR, "回退HTTPS次数达到最大[%d],开始全局回退", max_count);
        }
    }
    // The request that was counted goes out over HTTP.
    return !need;
}

bool WebUrlManager::is_need_rollback_https(int retry, int http_code, int network_code) {
    int enabled = 1;
    std::string codes;
    base::util::get_app_setting_value_by_key(kSection, "network_rollback_https", enabled);
    base::util::get_app_setting_value_by_key(kSection, "network_rollback_https_error", codes);
    if (enabled != 1 || http_code != 0 || retry < 2) {
        return false;
    }
    // Empty pieces are left out: a formatted code is never empty.
    std::vector<std::string> listed = base::util::split_string(codes, '|');
    return std::find(listed.begin(), listed.end(), std::to_string(network_code)) != listed.end();
}

BrowserCode WebUrlManager::weburlmanager_network_task_complete(int http_code, int network_code, std::string url) {
    LVX_CHECK_ON_QUEUE(base::messageloop::Queue::network);
    if (url.empty()) {
        return BROWSER_CODE_FAILED;
    }
    base::UrlParser parser;
    parser.parse(url);
    if (parser.get_protocol() != "https" || http_code != 200 || network_code != 0) {
        return BROWSER_CODE_SUCCESS;
    }
    // A working HTTPS answer relaxes the count; only time ends a window.
    boost::recursive_mutex::scoped_lock lock(_mtx);
    _rollback_count = _rollback_count > 1 ? 1 : 0;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::register_http_task_complete() {
    boost::shared_ptr<WebUrlManager> self;
    try {
        self = shared_from_this();
    } catch (const boost::bad_weak_ptr&) {
        LVX_ASSERT_FAIL();
        return BROWSER_CODE_FAILED;
    }
    // The engine holds the manager as long as it keeps the observer; a name
    // already registered keeps its first observer.
    base::http::HttpEngine::HttpCompleteObserver observer =
        boost::bind(&WebUrlManager::weburlmanager_network_task_complete, self, boost::placeholders::_1,
                    boost::placeholders::_2, boost::placeholders::_3);
    boost::shared_ptr<base::http::HttpEngine> engine = utility::get_http_engine();
    LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
    engine->http_complete_register(kObserverName, observer);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::unregister_http_task_complete() {
    boost::shared_ptr<base::http::HttpEngine> engine = utility::get_http_engine();
    LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
    engine->http_complete_unregister(kObserverName);
    return BROWSER_CODE_SUCCESS;
}

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra
