#include "weburl/web_url_manager.h"

#include <memory>
#include <utility>

#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/util.h"
#include "weburl/document_fields.h"

using quendra::drovik::weburl::WebUrlManager;

namespace {

boost::recursive_mutex g_web_url_manager_mutex;
boost::shared_ptr<WebUrlManager> g_webUrlManager;
int32_t g_web_url_manager_refcount = 0;

}  // namespace

BrowserCode weburlmanager_initialize() {
    boost::recursive_mutex::scoped_lock lock(g_web_url_manager_mutex);
    if (g_web_url_manager_refcount != 0) {
        ++g_web_url_manager_refcount;
        return BROWSER_CODE_SUCCESS;
    }
    LVX_CHECK_RETURN(!g_webUrlManager, BROWSER_CODE_NOT_INITIALIZED);
    g_webUrlManager.reset(new WebUrlManager());
    BrowserCode code = g_webUrlManager->initialize();
    if (code != BROWSER_CODE_SUCCESS) {
        internal_log(quendra::drovik::lumivex::LOG_CLASS_ERROR, "g_webUrlManager->initialize error=%d", code);
        g_webUrlManager.reset();
        return BROWSER_CODE_NOT_INITIALIZED;
    }
    g_web_url_manager_refcount = 1;
    return BROWSER_CODE_SUCCESS;
}

boost::shared_ptr<WebUrlManager> get_weburlmanager() {
    boost::recursive_mutex::scoped_lock lock(g_web_url_manager_mutex);
    return g_webUrlManager;
}

void weburlmanager_uninitialize() {
    boost::shared_ptr<WebUrlManager> taken;
    {
        boost::recursive_mutex::scoped_lock lock(g_web_url_manager_mutex);
        if (g_web_url_manager_refcount <= 0) {
            LVX_ASSERT_FAIL();
            return;
        }
        if (--g_web_url_manager_refcount == 0) {
            taken.swap(g_webUrlManager);
        }
    }
    if (taken) {
        taken->uninitialize();
    }
}

namespace quendra {
namespace drovik {
namespace weburl {

namespace {

using lumivex::LOG_CLASS_ERROR;

const char kDefaultDrovikHttpRoot[] = "http://api.drovik.example/";
const char kDefaultUlvHttpRoot[] = "http://ulv.drovik.example/";
const char kDefaultUlvHttpsRoot[] = "https://ulv.drovik.example/";
const char kDefaultUlvUploadServer[] = "https://upload.ulv.drovik.example/";
const char kDefaultAppId[] = "300071";
const char kDefaultEnterpriseAppId[] = "300072";

bool is_decimal_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The folder name goes below the application's cache folder: it may not
// climb out of it or reach further down.
bool is_single_path_component(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A setting that must be there (built-in default or override) and not empty.
bool read_required_setting(const char* section, const char* key, std::string& value) {
    base::util::get_app_setting_value_by_key(section, key, value);
    return !value.empty();
}

}  // namespace

const char kDefaultDrovikHttpsRoot[] = "https://api.drovik.example/";

WebUrlManager::State::State()
    : _client_type(0),
      _proxy_type(0),
      _proxy_port(0),
      _vip_flag(0),
      _vip_level(0),
      _drovik_http_root(kDefaultDrovikHttpRoot),
      _drovik_https_root(kDefaultDrovikHttpsRoot),
      _ulv_http_root(kDefaultUlvHttpRoot),
      _ulv_https_root(kDefaultUlvHttpsRoot),
      _ulv_upload_server(kDefaultUlvUploadServer),
      _app_id(kDefaultAppId),
      _enterprise_appid(kDefaultEnterpriseAppId),
      _cid("0"),
      _server_timestamp(0),
      _timestamp_tick(0),
      _timestamp_set(false),
      _uid(0),
      _batch_diff_mode(false),
      _enable_vector_diff(false) {}

WebUrlManager::WebUrlManager() : _in_global_rollback(false), _rollback_start_tick(0), _rollback_count(0) {}

WebUrlManager::~WebUrlManager() {}

WebUrlManager::State WebUrlManager::snapshot() {
    boost::mutex::scoped_lock lock(_state_mutex);
    return _state;
}

void WebUrlManager::publish(const State& state) {
    boost::mutex::scoped_lock lock(_state_mutex);
    _state = state;
}

BrowserCode WebUrlManager::initialize() {
    boost::mutex::scoped_lock writing(_write_mutex);
    State state = snapshot();
    state._devuid = base::util::get_device_id(true);
    LVX_CHECK_RETURN(read_required_setting("url", "drovik_http_root_path", state._drovik_http_root),
                     BROWSER_CODE_NOT_INITIALIZED);
    LVX_CHECK_RETURN(read_required_setting("url", "drovik_https_root_path", state._drovik_https_root),
                     BROWSER_CODE_NOT_INITIALIZED);
    LVX_CHECK_RETURN(read_required_setting("url", "ulv_root_path_http", state._ulv_http_root),
                     BROWSER_CODE_NOT_INITIALIZED);
    LVX_CHECK_RETURN(read_required_setting("url", "ulv_root_path_https", state._ulv_https_root),
                     BROWSER_CODE_NOT_INITIALIZED);
    LVX_CHECK_RETURN(read_required_setting("url", "ulv_upload_server", state._ulv_upload_server),
                     BROWSER_CODE_NOT_INITIALIZED);
    LVX_CHECK_RETURN(read_required_setting("application", "enterprise_appid", state._enterprise_appid),
                     BROWSER_CODE_NOT_INITIALIZED);
    build_unsigned_part(state);
    publish(state);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::uninitialize() {
    update([](State& s) {
        s._channel.clear();
        s._user_agent.clear();
        s._devuid.clear();
        s._cuid.clear();
        s._version.clear();
        s._sign_key.clear();
        s._proxy_host.clear();
        s._proxy_user.clear();
        s._proxy_password.clear();
        s._drovik_http_root.clear();
        s._drovik_https_root.clear();
        s._ulv_http_root.clear();
        s._ulv_https_root.clear();
        s._device_addr.clear();
        s._corvane_device_uid.clear();
        s._corvane_ver.clear();
        s._client_type = 0;
        s._proxy_type = 0;
        s._proxy_port = 0;
        s._batch_diff_mode = false;
        s._enable_vector_diff = false;
    });
    {
        boost::recursive_mutex::scoped_lock lock(_mtx);
        _rollback_count = 0;
    }
    return unregister_http_task_complete();
}

BrowserCode WebUrlManager::init_internal_state(const std::string& text) {
    static const char invalid[] = "WebUrlManager::init_internal_state param invalid (%s)";
    boost::mutex::scoped_lock writing(_write_mutex);
    DocumentFields doc;
    if (!doc.parse(text)) {
        internal_log(LOG_CLASS_ERROR, invalid, doc.failure().c_str());
        return BROWSER_CODE_INVALID_ARGUMENT;
    }

    // The user id becomes a cipher key and, with the folder name, a path:
    // both are checked before anything of the document is applied.
    std::string uk;
    std::string mdr;
    LVX_CHECK_RETURN(doc.has("uk"), BROWSER_CODE_INVALID_ARGUMENT);
    const char* refusal = nullptr;
    if (!doc.text("uk", uk) || !doc.text("mdr", mdr)) {
        refusal = doc.failure().c_str();
    } else if (!is_decimal_digits(uk)) {
        refusal = "\"uk\" is not decimal digits";
    } else if (!is_single_path_component(mdr)) {
        refusal = "\"mdr\" is not a single path component";
    }
    if (refusal != nullptr) {
        internal_log(LOG_CLASS_ERROR, invalid, refusal);
        return BROWSER_CODE_INVALID_ARGUMENT;
    }

    State state = snapshot();
    state._uk = uk;
    std::string wdr;
    // Each step runs only while the ones before it succeeded; a missing key
    // is a failed check, a value that does not convert is logged below. What
    // the steps before a failure applied is kept.
    auto required = [&](const char* key) {
        if (!doc.has(key)) {
            LVX_ASSERT_FAIL();
            return false;
        }
        return true;
    };
    bool ok = required("cookies") && doc.text_list("cookies", state._cookies) && required("sign_key") &&
              doc.text("sign_key", state._raw_sign_key);
    if (ok) {
        // A key that cannot be decrypted keeps the previous one.
        decrypt_sign_key(state._uk, state._raw_sign_key, state._sign_key);
        ok = required("qxuss") && doc.text("qxuss", state._qxuss) && doc.integer("vip_flag", state._vip_flag) &&
             doc.integer("vip_level", state._vip_level) && required("stoken") && doc.text("stoken", state._stoken) &&
             doc.text("mdr", state._mdr) && doc.text("wdr", wdr) &&
             doc.boolean("batch_diff_mode", state._batch_diff_mode) &&
             doc.boolean("enable_vector_diff", state._enable_vector_diff);
    }
    if (!ok) {
        if (!doc.failure().empty()) {
            internal_log(LOG_CLASS_ERROR, invalid, doc.failure().c_str());
        }
        publish(state);
        return BROWSER_CODE_INVALID_ARGUMENT;
    }

    std::string dir = base::platform::get_personal_cache_data_dir(state._uk, wdr, state._mdr);
    state._personal_cache_dir = dir.empty() ? std::string() : dir + base::platform::get_local_path_seperator();
    publish(state);
    writing.unlock();
    register_http_task_complete();
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::set_common_param(const char* text) {
    LVX_CHECK_RETURN(text != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    boost::mutex::scoped_lock writing(_write_mutex);
    DocumentFields doc;
    State state = snapshot();
    std::string channel;
    // The first channel stored stays for the life of the instance.
    bool ok = doc.parse(text) && doc.text("ulv_root", state._ulv_https_root) && doc.text("channel", channel);
    if (ok && state._channel.empty()) {
        state._channel = channel;
    }
    ok = ok && doc.text("ua", state._user_agent) && doc.text("app_version", state._version) &&
         doc.text("devuid", state._devuid) && doc.text("cuid", state._cuid) &&
         doc.unsigned_integer("client_type", state._client_type) && doc.integer("proxy_type", state._proxy_type) &&
         doc.integer("proxy_port", state._proxy_port) && doc.text("proxy_user", state._proxy_user) &&
         doc.text("proxy_password", state._proxy_password) && doc.text("proxy_host", state._proxy_host) &&
         doc.integer("vip_flag", state._vip_flag) && doc.integer("vip_level", state._vip_level);
    if (!ok) {
        internal_log(LOG_CLASS_ERROR, "WebUrlManager::set_common_param param invalid (%s)", doc.failure().c_str());
        publish(state);
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    build_unsigned_part(state);
    publish(state);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::decrypt_sign_key(const std::string& raw, std::string& out) {
    return decrypt_sign_key(get_uk(), raw, out);
}

BrowserCode WebUrlManager::decrypt_sign_key(const std::string& uk, const std::string& raw, std::string& out) {
    LVX_CHECK_RETURN(!raw.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(!uk.empty(), BROWSER_CODE_NOT_INITIALIZED);
    int length = 0;
    std::unique_ptr<char[]> decoded(base::util::base64_decode(raw.data(), static_cast<int>(raw.size()), &length));
    LVX_CHECK_RETURN(decoded && length > 0, BROWSER_CODE_FAILED);
    out = base::util::rc4_crypt(std::string(decoded.get(), static_cast<size_t>(length)), uk);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::set_timestamp(long long server_time) {
    LVX_CHECK_RETURN(server_time > 0, BROWSER_CODE_INVALID_ARGUMENT);
    long long tick = base::platform::get_tick_count();
    update([&](State& s) {
        s._server_timestamp = server_time;
        s._timestamp_set = true;
        s._timestamp_tick = tick;
    });
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::clear_internal_state() { return BROWSER_CODE_SUCCESS; }

BrowserCode WebUrlManager::clear_internal_state_task() {
    update([](State& s) {
        s._uk.clear();
        s._personal_cache_dir.clear();
        s._cookies.clear();
        s._qxuss.clear();
        s._sign_key.clear();
        s._raw_sign_key.clear();
        s._speedup_param.clear();
        s._client_ip.clear();
        s._vip_flag = 0;
        s._vip_level = 0;
        s._cid = "0";
        s._uid = 0;
    });
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::check_convert_common_param(std::string /*text*/) { return BROWSER_CODE_SUCCESS; }

// ---- Accessors ----------------------------------------------------------------

std::string WebUrlManager::get_uk() { return field(&State::_uk); }

void WebUrlManager::set_uk(long long uk) {
    update([&](State& s) { s._uk = std::to_string(uk); });
}

std::string WebUrlManager::get_cid() { return field(&State::_cid); }

void WebUrlManager::set_cid(const std::string& cid) {
    update([&](State& s) { s._cid = cid; });
}

std::string WebUrlManager::get_qxuss() { return field(&State::_qxuss); }

std::string WebUrlManager::get_stoken() { return field(&State::_stoken); }

BrowserCode WebUrlManager::get_qxstoken(std::string& out) {
    std::string qxuss = get_qxuss();
    LVX_CHECK_RETURN(!qxuss.empty(), BROWSER_CODE_NOT_INITIALIZED);
    out = base::util::md5(qxuss);
    return BROWSER_CODE_SUCCESS;
}

std::string WebUrlManager::get_sk() { return field(&State::_raw_sign_key); }

void WebUrlManager::set_sk(const std::string& raw) {
    update([&](State& s) { s._raw_sign_key = raw; });
}

std::string WebUrlManager::get_speedup_param() { return field(&State::_speedup_param); }

void WebUrlManager::set_speedup_param(const std::string& param) {
    update([&](State& s) { s._speedup_param = param; });
}

std::string WebUrlManager::get_client_ip() { return field(&State::_client_ip); }

void WebUrlManager::set_client_ip(const std::string& ip) {
    update([&](State& s) { s._client_ip = ip; });
}

int WebUrlManager::get_vip_flag() { return field(&State::_vip_flag); }

int WebUrlManager::get_vip_level() { return field(&State::_vip_level); }

void WebUrlManager::set_vip_flag_and_level(int flag, int level) {
    update([&](State& s) {
        s._vip_flag = flag;
        s._vip_level = level;
    });
}

BrowserCode WebUrlManager::get_user_agent(std::string& out) {
    out = field(&State::_user_agent);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_channel(std::string& out) {
    out = field(&State::_channel);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::set_channel(const std::string& channel) {
    update([&](State& s) { s._channel = channel; });
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_version(std::string& out) {
    out = field(&State::_version);
    return BROWSER_CODE_SUCCESS;
}

uint32_t WebUrlManager::get_client_type() { return field(&State::_client_type); }

BrowserCode WebUrlManager::get_device_id(std::string& out, bool stored) {
    out = stored ? field(&State::_devuid) : base::util::get_device_id(false);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_personal_cache_dir(std::string& out) {
    out = field(&State::_personal_cache_dir);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode WebUrlManager::get_cookies(std::list<std::string>& out) {
    std::list<std::string> cookies = field(&State::_cookies);
    bool sandbox = false;
    base::util::get_app_setting_value_by_key("application", "is_open_sandbox", sandbox);
    if (sandbox) {
        std::string scene;
        base::util::get_app_setting_value_by_key("application", "sandbox_scene_uid", scene);
        if (!scene.empty()) {
            cookies.push_back("sandbox_scene_uid=" + scene);
        }
    }
    out.swap(cookies);
    return BROWSER_CODE_SUCCESS;
}

std::string WebUrlManager::get_mdr() { return field(&State::_mdr); }

bool WebUrlManager::is_enable_vector_diff() { return field(&State::_enable_vector_diff); }

void WebUrlManager::set_uid(uint64_t uid) {
    update([&](State& s) { s._uid = uid; });
}

uint64_t WebUrlManager::get_uid() { return field(&State::_uid); }

void WebUrlManager::set_device_addr(std::string addr) {
    update([&](State& s) { s._device_addr = std::move(addr); });
}

std::string WebUrlManager::get_device_addr() { return field(&State::_device_addr); }

void WebUrlManager::set_corvane_info(const std::string& device_uid, const std::string& ver) {
    update([&](State& s) {
        s._corvane_device_uid = device_uid;
        s._corvane_ver = ver;
    });
}

BrowserCode WebUrlManager::get_corvane_device_uid(std::string& out) {
    std::string uid = field(&State::_corvane_device_uid);
    if (uid.empty()) {
        return 2;
    }
    out = uid;
    return BROWSER_CODE_SUCCESS;
}

std::string WebUrlManager::get_corvane_ver() { return field(&State::_corvane_ver); }

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra
