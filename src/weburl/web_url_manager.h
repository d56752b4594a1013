#ifndef LUMIVEX_WEBURL_WEB_URL_MANAGER_H
#define LUMIVEX_WEBURL_WEB_URL_MANAGER_H

#include <cstdint>
#include <list>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace weburl {

// The service's built-in HTTPS root; settings may replace it.
extern const char kDefaultDrovikHttpsRoot[];

// Who is signed in and how the client presents itself to the cloud service:
// the login state and the client document, the service roots, the signed
// query tail of every request and the choice between HTTP and HTTPS.
//
// Threads: the documents arrive on the client's threads, the timestamp on the
// logic queue, and the URL builders run on whatever queue starts a request.
// The session and client fields live in one State guarded by _state_mutex;
// every builder works from one copy of it taken at its start, so a document
// applied meanwhile never mixes into half a URL. Writers take _write_mutex
// around their whole change (then _state_mutex for the moment of publishing),
// so two writers cannot lose each other's fields. The rollback fields have
// their own lock, _mtx, which is never held together with the other two.
//
// Secrets (the login-state document, cookies, the signing key raw and
// decrypted, the session values, the proxy password) reach no log line and no
// error text.
class WebUrlManager : private boost::noncopyable, public boost::enable_shared_from_this<WebUrlManager> {
public:
    WebUrlManager();
    ~WebUrlManager();

    // ---- Life cycle (called by the singleton functions below) ----
    // Device id, roots from the settings, the unsigned tail; 0 or 5.
    BrowserCode initialize();
    // Clears the client part and the roots, removes the completion observer.
    BrowserCode uninitialize();

    // ---- Documents (client's threads) ----
    // The login state: 0, or 7 for a document that is not a JSON object, lacks
    // a required key, holds a value that does not convert, or whose "uk" is
    // not decimal digits or whose "mdr" is not a single path component. Those
    // last two refuse the document before anything is applied; other failures
    // keep what the keys before the failing one applied.
    BrowserCode init_internal_state(const std::string& text);
    // The client document: 0, or 7 (null, not a JSON object, a value that does
    // not convert; keys before it stay applied, the tail is not rebuilt).
    BrowserCode set_common_param(const char* text);
    // RC4 with the user id as key over the Base64-decoded raw key: 0, 7 empty
    // raw key, 5 no user id, 1 nothing decoded.
    BrowserCode decrypt_sign_key(const std::string& raw, std::string& out);
    // The server's clock in seconds, anchored to the tick count; 7 for <= 0.
    BrowserCode set_timestamp(long long server_time);
    BrowserCode clear_internal_state();
    // Forgets the login part (user, cookies, keys, session extras).
    BrowserCode clear_internal_state_task();
    BrowserCode check_convert_common_param(std::string text);

    // ---- Accessors ----
    std::string get_uk();
    void set_uk(long long uk);
    std::string get_cid();
    void set_cid(const std::string& cid);
    std::string get_qxuss();
    std::string get_stoken();
    // MD5 of the session cookie value; 5 when there is none.
    BrowserCode get_qxstoken(std::string& out);
    std::string get_sk();
    // Sets the raw key only; the decrypted key stays as it was.
    void set_sk(const std::string& raw);
    std::string get_speedup_param();
    void set_speedup_param(const std::string& param);
    std::string get_client_ip();
    void set_client_ip(const std::string& ip);
    int get_vip_flag();
    int get_vip_level();
    void set_vip_flag_and_level(int flag, int level);
    BrowserCode get_user_agent(std::string& out);
    BrowserCode get_channel(std::string& out);
    BrowserCode set_channel(const std::string& channel);
    BrowserCode get_version(std::string& out);
    uint32_t get_client_type();
    // stored: the identifier sent with requests; otherwise a fresh one.
    BrowserCode get_device_id(std::string& out, bool stored);
    BrowserCode get_personal_cache_dir(std::string& out);
    // The login cookies, plus the sandbox cookie when the settings ask for it.
    BrowserCode get_cookies(std::list<std::string>& out);
    std::string get_mdr();
    bool is_enable_vector_diff();
    void set_uid(uint64_t uid);
    uint64_t get_uid();
    void set_device_addr(std::string addr);
    std::string get_device_addr();
    void set_corvane_info(const std::string& device_uid, const std::string& ver);
    // 2 when there is none.
    BrowserCode get_corvane_device_uid(std::string& out);
    std::string get_corvane_ver();

    // ---- Query tail and request URLs ----
    // The three ints of every builder that chooses a root are the request's
    // retry count, last HTTP status and last network code (0, 200, 0 on a
    // first attempt). Each such builder asks is_using_https exactly once, so
    // call it once per attempt. Builders answer 0, or 5 with out untouched.
    BrowserCode init_param();
    // The full tail: client part, signature (with a signing key), "vip", a
    // fresh "logid". 0, or 1 with out holding everything before the log id.
    BrowserCode get_common_param(std::string& out);
    // The server's clock when an anchor is set and the tick count has moved
    // past it, else the local clock; seconds.
    long long get_current_sys_time();
    // Base64 of "seconds,random", URL-encoded; 0 or 1.
    BrowserCode get_random_id(std::string& out);
    // 2 while the browser-product base is empty (always, in this component).
    BrowserCode get_corvane_common_param(std::string& out);

    // batch receives the batch-diff flag, which also picks the endpoint.
    BrowserCode get_lumi_vex_diff_url(std::string& out, bool& batch, int retry, int http_code, int network_code);
    BrowserCode get_lumi_vex_diff_url(std::string& out, int retry, int http_code, int network_code);
    BrowserCode get_batch_lumi_vex_diff_url(std::string& out, int retry, int http_code, int network_code);
    BrowserCode get_lumi_vex_gettags_url(std::string& out, int retry, int http_code, int network_code);
    BrowserCode get_batch_pic_vector_diff_url(std::string& out, int retry, int http_code, int network_code);
    BrowserCode get_precreate_url(std::string& out, int retry, int http_code, int network_code,
                                  const std::string& cid);
    BrowserCode get_partlist_url(std::string& out, int retry, int http_code, int network_code,
                                 const std::string& cid);
    BrowserCode get_commit_inc_url(std::string& out, int retry, int http_code, int network_code);
    BrowserCode get_commit_url(std::string& out, int retry, int http_code, int network_code, std::string cid);
    // Always on the HTTPS root; on a tail failure out keeps the template part.
    BrowserCode get_app_cfg_url(std::string& out);
    BrowserCode get_product_common_set_switch_url(int retry, int http_code, int network_code,
                                                  const std::string& query, std::string& out);
    BrowserCode get_product_common_get_switch_url(int retry, int http_code, int network_code, int seg,
                                                  int switch_id, std::string& out);
    // On the thumbnail root setting; 5 while that setting is empty.
    BrowserCode get_thumbnail_url(const std::string& path, unsigned width, unsigned height, unsigned quality,
                                  std::string& out);
    // These three append a second, fresh log id after the tail.
    BrowserCode get_check_legal_account_url(int retry, int http_code, int network_code, std::string path,
                                            std::string& out);
    BrowserCode get_check_device_status_url(int retry, int http_code, int network_code, std::string& out);
    BrowserCode get_backup_flow_url(std::string& out, int retry, int http_code, int network_code);

    // ---- HTTP or HTTPS ----
    // HTTPS unless the settings turn it off, a global rollback window runs,
    // or this very request counts as an HTTPS failure (it then goes over HTTP).
    bool is_using_https(int retry, int http_code, int network_code);
    // Settings only: counting on, no HTTP answer, a listed network code, and
    // at least the third attempt.
    bool is_need_rollback_https(int retry, int http_code, int network_code);
    // Network queue, for every finished transfer: a successful HTTPS answer
    // relaxes the rollback count. 1 for an empty URL.
    BrowserCode weburlmanager_network_task_complete(int http_code, int network_code, std::string url);
    // The observer above with the HTTP engine, under "web_url_manager"; 1
    // without an engine.
    BrowserCode register_http_task_complete();
    BrowserCode unregister_http_task_complete();

private:
    // Every field a builder or an accessor reads, copied in one piece.
    struct State {
        State();

        std::string _uk;
        std::string _personal_cache_dir;
        std::string _mdr;
        std::list<std::string> _cookies;
        std::string _channel;
        std::string _user_agent;
        std::string _devuid;
        std::string _cuid;
        std::string _version;
        uint32_t _client_type;
        std::string _sign_key;
        std::string _raw_sign_key;
        std::string _qxuss;
        std::string _stoken;
        std::string _common_param;
        std::string _corvane_common_param;
        std::string _client_ip;
        int32_t _proxy_type;
        int32_t _proxy_port;
        int32_t _vip_flag;
        int32_t _vip_level;
        std::string _proxy_host;
        std::string _proxy_user;
        std::string _proxy_password;
        std::string _drovik_http_root;
        std::string _drovik_https_root;
        std::string _ulv_http_root;
        std::string _ulv_https_root;
        std::string _ulv_upload_server;
        std::string _app_id;
        std::string _enterprise_appid;
        std::string _cid;
        std::string _speedup_param;
        int64_t _server_timestamp;
        int64_t _timestamp_tick;
        bool _timestamp_set;
        uint64_t _uid;
        std::string _device_addr;
        std::string _corvane_device_uid;
        std::string _corvane_ver;
        bool _batch_diff_mode;
        bool _enable_vector_diff;
    };

    // How a builder puts the tail after its template.
    enum TailJoin { JOIN_AMPERSAND, JOIN_QUESTION, JOIN_DIRECT };

    State snapshot();
    void publish(const State& state);
    template <typename T>
    T field(T State::*member) {
        boost::mutex::scoped_lock lock(_state_mutex);
        return _state.*member;
    }
    // Changes the state in place, as a writer.
    template <typename Change>
    void update(const Change& change) {
        boost::mutex::scoped_lock writing(_write_mutex);
        boost::mutex::scoped_lock lock(_state_mutex);
        change(_state);
    }

    static BrowserCode decrypt_sign_key(const std::string& uk, const std::string& raw, std::string& out);
    static void build_unsigned_part(State& state);
    static long long current_sys_time(const State& state);
    static BrowserCode common_param_of(const State& state, const std::string& base, std::string& out);
    // Root by the protocol choice; empty when the chosen root is.
    std::string choose_root(const State& state, int retry, int http_code, int network_code, bool& https);
    // The builders' common steps: the tail (5 on failure, out untouched), the
    // root (5 when it is empty and empty_root_fails), root + path, the tail
    // joined, then after_tail's additions.
    BrowserCode build_url(const State& state, const char* name, int retry, int http_code, int network_code,
                          const std::string& path, TailJoin join, bool empty_root_fails, std::string& out,
                          const boost::function<void(std::string&)>& after_tail = boost::function<void(std::string&)>());
    // Every request that goes out over plain HTTP is logged, signature masked.
    static void log_if_plain_http(const char* name, bool https, const std::string& url);

    boost::mutex _write_mutex;
    boost::mutex _state_mutex;
    State _state;

    bool _in_global_rollback;
    int64_t _rollback_start_tick;
    int32_t _rollback_count;
    boost::recursive_mutex _mtx;
};

}  // namespace weburl
}  // namespace drovik
}  // namespace quendra

// The process-wide instance. initialize takes one reference (creating and
// initialising the instance on the first: 0, or 5); get_weburlmanager answers
// the instance or an empty pointer; uninitialize gives one reference back and
// the last takes the instance out of service.
BrowserCode weburlmanager_initialize();
boost::shared_ptr<quendra::drovik::weburl::WebUrlManager> get_weburlmanager();
void weburlmanager_uninitialize();

#endif
