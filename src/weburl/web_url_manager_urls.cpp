// The query tail every request carries and the request URLs built on it.

#include <memory>
#include <string>

#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/seams.h"
#include "base/util.h"
#include "weburl/request_signature.h"
#include "weburl/web_url_manager.h"

namespace quendra {
namespace drovik {
namespace weburl {

namespace {

// A log id for the "logid" parameter; false when Base64 yields nothing.
bool make_log_id(std::string& out) {
    std::string text = std::to_string(base::platform::get_current_time()) + "," +
                       std::to_string(base::seams::next_random());
    std::unique_ptr<char[]> encoded(base::util::base64_encode(text.data(), static_cast<int>(text.size())));
    if (!encoded || encoded[0] == '\0') {
        return false;
    }
    out = base::util::url_encode(encoded.get());
    return true;
}

std::string enterprise_query(const std::string& app_id, const std::string& cid) {
    return "app_id=" + app_id + "&cid=" + cid;
}

}  // namespace

void WebUrlManager::build_unsigned_part(State& state) {
    std::string part = "clienttype=" + std::to_string(state._client_type) +
                       "&channel=" + base::util::url_encode(state._channel) + "&version=" + state._version +
                       "&devuid=" + base::util::url_encode(state._devuid);
    if (!state._cuid.empty()) {
        part += "&cuid=" + state._cuid;
    }
    part += "&devarch=arm64";
    state._common_param.swap(part);
}

BrowserCode WebUrlManager::init_param() {
    update([](State& s) { build_unsigned_part(s); });
    return BROWSER_CODE_SUCCESS;
}

long long WebUrlManager::current_sys_time(const State& state) {
    if (state._timestamp_set && state._timestamp_tick > 0 && state._server_timestamp > 0) {
        long long now = base::platform::get_tick_count();
        if (now > state._timestamp_tick) {
            return state._server_timestamp + (now - state._timestamp_tick) / 1000;
        }
    }
    return base::platform::get_current_time();
}

long long WebUrlManager::get_current_sys_time() { return current_sys_time(snapshot()); }

BrowserCode WebUrlManager::common_param_of(const State& state, const std::string& base, std::string& out) {
    std::string tail = base;
    if (!state._sign_key.empty()) {
        long long time = current_sys_time(state);
        tail += "&rand=" + request_signature(state._qxuss, state._uk, state._sign_key, time, state._devuid) +
                "&time=" + std::to_string(time);
    }
    tail += "&vip=" + std::to_string(state._vip_flag);
    std::string log_id;
    if (!make_log_id(log_id)) {
        LVX_ASSERT_FAIL();
        out.swap(tail);
        return BROWSER_CODE_FAILED;
    }
    out = tail + "&logid=" + log_id;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_common_param(std::string& out) {
    const State state = snapshot();
    return common_param_of(state, state._common_param, out);
}

BrowserCode WebUrlManager::get_random_id(std::string& out) {
    LVX_CHECK_RETURN(make_log_id(out), BROWSER_CODE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_corvane_common_param(std::string& out) {
    const State state = snapshot();
    if (state._corvane_common_param.empty()) {
        return 2;
    }
    return common_param_of(state, state._corvane_common_param, out);
}

std::string WebUrlManager::choose_root(const State& state, int retry, int http_code, int network_code, bool& https) {
    https = is_using_https(retry, http_code, network_code);
    return https ? state._drovik_https_root : state._drovik_http_root;
}

void WebUrlManager::log_if_plain_http(const char* name, bool https, const std::string& url) {
    if (!https) {
        internal_log(lumivex::LOG_CLASS_WARNING, "WebUrlManager::%s over http url=[%s]", name,
                     mask_request_signature(url).c_str());
    }
}

BrowserCode WebUrlManager::build_url(const State& state, const char* name, int retry, int http_code,
                                     int network_code, const std::string& path, TailJoin join,
                                     bool empty_root_fails, std::string& out,
                                     const boost::function<void(std::string&)>& after_tail) {
    std::string tail;
    LVX_CHECK_RETURN(common_param_of(state, state._common_param, tail) == BROWSER_CODE_SUCCESS,
                     BROWSER_CODE_NOT_INITIALIZED);
    bool https = false;
    std::string url = choose_root(state, retry, http_code, network_code, https);
    LVX_CHECK_RETURN(!url.empty() || !empty_root_fails, BROWSER_CODE_NOT_INITIALIZED);
    url += path;
    if (!tail.empty()) {
        url += join == JOIN_AMPERSAND ? "&" : join == JOIN_QUESTION ? "?" : "";
        url += tail;
    }
    if (after_tail) {
        after_tail(url);
    }
    log_if_plain_http(name, https, url);
    out.swap(url);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_lumi_vex_diff_url(std::string& out, bool& batch, int retry, int http_code,
                                                 int network_code) {
    const State state = snapshot();
    batch = state._batch_diff_mode;
    if (batch) {
        return build_url(state, "get_batch_lumi_vex_diff_url", retry, http_code, network_code,
                         "aipic/batch/imagediff?block_list=1", JOIN_AMPERSAND, false, out);
    }
    return build_url(state, "get_lumi_vex_diff_url", retry, http_code, network_code, "aipic/image/diff?block_list=1",
                     JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_lumi_vex_diff_url(std::string& out, int retry, int http_code, int network_code) {
    return build_url(snapshot(), "get_lumi_vex_diff_url", retry, http_code, network_code,
                     "aipic/image/diff?block_list=1", JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_batch_lumi_vex_diff_url(std::string& out, int retry, int http_code,
                                                       int network_code) {
    return build_url(snapshot(), "get_batch_lumi_vex_diff_url", retry, http_code, network_code,
                     "aipic/batch/imagediff?block_list=1", JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_lumi_vex_gettags_url(std::string& out, int retry, int http_code, int network_code) {
    return build_url(snapshot(), "get_lumi_vex_gettags_url", retry, http_code, network_code,
                     "aipic/image/gettags?key=tag", JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_batch_pic_vector_diff_url(std::string& out, int retry, int http_code,
                                                         int network_code) {
    return build_url(snapshot(), "get_batch_pic_vector_diff_url", retry, http_code, network_code, "iss/batch/diff?",
                     JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_precreate_url(std::string& out, int retry, int http_code, int network_code,
                                             const std::string& cid) {
    const State state = snapshot();
    if (cid == "0") {
        return build_url(state, "get_precreate_url", retry, http_code, network_code, "api/precreate?", JOIN_DIRECT,
                         false, out);
    }
    return build_url(state, "get_precreate_url", retry, http_code, network_code,
                     "mid_enterprise_v2/api/precreate?" + enterprise_query(state._enterprise_appid, cid),
                     JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_partlist_url(std::string& out, int retry, int http_code, int network_code,
                                            const std::string& cid) {
    const State state = snapshot();
    if (cid == "0") {
        return build_url(state, "get_partlist_url", retry, http_code, network_code, "api/batch/getpartlist",
                         JOIN_QUESTION, false, out);
    }
    return build_url(state, "get_partlist_url", retry, http_code, network_code,
                     "mid_enterprise_v2/api/getpartlist?" + enterprise_query(state._enterprise_appid, cid),
                     JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_commit_inc_url(std::string& out, int retry, int http_code, int network_code) {
    return build_url(snapshot(), "get_commit_inc_url", retry, http_code, network_code, "workspace/increasecommit",
                     JOIN_QUESTION, false, out);
}

BrowserCode WebUrlManager::get_commit_url(std::string& out, int retry, int http_code, int network_code,
                                          std::string cid) {
    const State state = snapshot();
    std::string path = cid == "0" ? std::string("api/create?a=commit")
                                  : "mid_enterprise_v2/api/create?a=commit&" +
                                        enterprise_query(state._enterprise_appid, cid);
    return build_url(state, "get_commit_url", retry, http_code, network_code, path, JOIN_AMPERSAND, false, out);
}

BrowserCode WebUrlManager::get_app_cfg_url(std::string& out) {
    const State state = snapshot();
    LVX_CHECK_RETURN(!state._drovik_https_root.empty(), BROWSER_CODE_NOT_INITIALIZED);
    out = state._drovik_https_root + "api/cfginvoke?";
    std::string tail;
    LVX_CHECK_RETURN(common_param_of(state, state._common_param, tail) == BROWSER_CODE_SUCCESS,
                     BROWSER_CODE_NOT_INITIALIZED);
    out += tail;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_product_common_set_switch_url(int retry, int http_code, int network_code,
                                                             const std::string& query, std::string& out) {
    return build_url(snapshot(), "get_product_common_set_switch_url", retry, http_code, network_code,
                     "api/account/setdeviceswitch?" + query, JOIN_AMPERSAND, true, out);
}

BrowserCode WebUrlManager::get_product_common_get_switch_url(int retry, int http_code, int network_code, int seg,
                                                             int switch_id, std::string& out) {
    return build_url(snapshot(), "get_product_common_get_switch_url", retry, http_code, network_code,
                     "api/account/getdeviceswitch?seg=" + std::to_string(seg) + "&switch=" + std::to_string(switch_id),
                     JOIN_AMPERSAND, true, out);
}

BrowserCode WebUrlManager::get_thumbnail_url(const std::string& path, unsigned width, unsigned height,
                                             unsigned quality, std::string& out) {
    std::string root;
    base::util::get_app_setting_value_by_key("url", "ulv_thumbnail_root_path", root);
    LVX_CHECK_RETURN(!root.empty(), BROWSER_CODE_NOT_INITIALIZED);
    const State state = snapshot();
    std::string tail;
    LVX_CHECK_RETURN(common_param_of(state, state._common_param, tail) == BROWSER_CODE_SUCCESS,
                     BROWSER_CODE_NOT_INITIALIZED);
    out = root + "rest/2.0/ulv/thumbnail?app_id=" + state._app_id + "&method=generate&ec=1&path=" +
          base::util::url_encode(path) + "&quality=" + std::to_string(quality) + "&height=" + std::to_string(height) +
          "&width=" + std::to_string(width) + "&" + tail;
    return BROWSER_CODE_SUCCESS;
}

namespace {

// These requests carry a log id of their own after the tail's.
void append_second_log_id(std::string& url) {
    std::string log_id;
    make_log_id(log_id);
    url += "&logid=" + log_id;
}

}  // namespace

BrowserCode WebUrlManager::get_check_legal_account_url(int retry, int http_code, int network_code, std::string path,
                                                       std::string& out) {
    return build_url(snapshot(), "get_check_legal_account_url", retry, http_code, network_code,
                     "api/checkapl/download?", JOIN_DIRECT, false, out, [&path](std::string& url) {
                         append_second_log_id(url);
                         if (!path.empty()) {
                             url += "&path=" + base::util::url_encode(path);
                         }
                     });
}

BrowserCode WebUrlManager::get_check_device_status_url(int retry, int http_code, int network_code,
                                                       std::string& out) {
    return build_url(snapshot(), "get_check_device_status_url", retry, http_code, network_code,
                     "api/device/anticheck?", JOIN_DIRECT, false, out, &append_second_log_id);
}

BrowserCode WebUrlManager::get_backup_flow_url(std::string& out, int retry, int http_code, int network_code) {
    return build_url(snapshot(), "get_backup_flow_url", retry, http_code, network_code, "api/backupquota/check?",
                     JOIN_DIRECT, false, out, &append_second_log_id);
}

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra
