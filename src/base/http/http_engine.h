#ifndef LUMIVEX_BASE_HTTP_HTTP_ENGINE_H
#define LUMIVEX_BASE_HTTP_HTTP_ENGINE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <boost/weak_ptr.hpp>

#include "base/http/http_curl_easy.h"
#include "base/http/http_engine_defs.h"
#include "base/http/http_task_callback.h"
#include "base/safe_refcount_object.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace timer {
class AsyncTimer;
}
namespace http {

class AddTransTaskCmd;
class HttpCurlCmd;
class HttpCurlTask;
class HttpDns;
class HttpMemoryBlock;
class HttpMemoryPool;
class SetCookieCache;

// The process-wide HTTP client. A request operation returns at once with a
// request id; the transfer runs on a curl task thread, and every caller
// callback (but read_form_data) runs on the network queue, in the order the
// task raised it. Request operations, cancel_request, sub_chunked_resume and
// get_response_header may be called from any thread. Always owned by a
// shared pointer (the holder g_object_http_engine).
class HttpEngine : private boost::noncopyable, public boost::enable_shared_from_this<HttpEngine> {
public:
    enum TransState { TRANS_ADDED = 0, TRANS_STARTED = 1, TRANS_TRANSFERRING = 2, TRANS_FINISHED = 3 };

    struct HttpTaskItem {
        bool is_recv = false;
        TransState state = TRANS_ADDED;
        HttpTaskCallback callback;
        boost::shared_ptr<HttpCurlTask> task;
        boost::shared_ptr<AddTransTaskCmd> cmd;
    };

    typedef boost::function<BrowserCode(int http_code, int curl_code, std::string url)> HttpCompleteObserver;

    HttpEngine();
    virtual ~HttpEngine();

    BrowserCode initialize();
    void uninitialize();
    BrowserCode destroy_task();
    // At process exit: the caller's objects may be going, so no callback
    // reaches them any more (requests stopped then end unheard).
    void stop_notifying();

    // ---- Requests: 0 and the id through *id, 7 for an invalid argument, 1
    // when no curl task serves the URL (or the start failed).
    BrowserCode download_to_memory(const std::string& url, const std::string& cookie,
                                   const std::vector<std::string>& headers, const HttpTaskCallback& callback, int* id);
    BrowserCode upload_memory(const std::string& url, const std::string& body, const std::string& cookie,
                              const std::vector<std::string>& headers, const HttpTaskCallback& callback, int* id);
    BrowserCode upload_memory_chunked_mode(const std::string& url, const std::string& body, const std::string& cookie,
                                           const std::vector<std::string>& headers, const HttpTaskCallback& callback,
                                           bool sub_chunked, int* id);
    BrowserCode download_to_file(const std::string& url, int64_t offset, const std::string& cookie,
                                 const std::vector<std::string>& headers, const std::string& path,
                                 bool keep_on_failure, const HttpTaskCallback& callback, int* id);
    // The body is pulled through callback.read_form_data; time-outs of 0 or
    // less keep the task's. Invalid arguments give 1.
    BrowserCode async_upload(const std::string& url, int64_t length, const std::string& cookie,
                             const std::vector<std::string>& headers, int connect_timeout, int timeout,
                             const HttpTaskCallback& callback, int* id);
    BrowserCode cancel_request(int id);
    // Answers from the end of the transfer until complete has returned.
    BrowserCode get_response_header(int id, const std::string& name, std::string& value);
    BrowserCode get_curl_info(int id, int info, std::string& value);
    BrowserCode sub_chunked_resume(int id);
    BrowserCode predefine(const std::string& host, int port);

    // ---- Speed caps, time-outs and the proxy, for the client; any thread.
    // Totals in bytes per second (0 unlimited, negative taken as 0), shared
    // out among the running transfers; every task hears the new channel cap.
    BrowserCode set_total_send_speed(int64_t speed);
    BrowserCode set_total_recv_speed(int64_t speed);
    BrowserCode get_total_send_speed(int64_t* speed);
    BrowserCode get_channel_send_speed(int64_t* speed);
    BrowserCode get_total_recv_speed(int64_t* speed);
    BrowserCode get_channel_recv_speed(int64_t* speed);
    // Connect and transfer time-outs in seconds, a task thread's idle time in
    // milliseconds; negative values are taken as 0.
    BrowserCode set_timeout(int connect_timeout, int timeout, int idle_timeout_ms);
    // One running transfer's time-out in seconds (1 or more); a request not
    // yet on a curl handle is not affected.
    BrowserCode set_channel_timeout(int id, int seconds);
    // NetworkProxyType with host, port and credentials; type 0 with nothing
    // else clears it. Used by curl handles prepared after the change.
    BrowserCode set_proxy(int type, const std::string& host, int port, const std::string& user,
                          const std::string& password);
    // The stored settings, whether or not the tasks took them.
    BrowserCode get_proxy(int& type, std::string& host, int& port, std::string& user, std::string& password);
    // Hand the stored time-outs and proxy to a task being set up.
    BrowserCode set_operation_timeout(const boost::shared_ptr<HttpCurlTask>& task);
    BrowserCode set_proxy(const boost::shared_ptr<HttpCurlTask>& task);

    // ---- Set-Cookie cache and completion observers.
    BrowserCode on_set_cookie_arrived(const std::string& host, const std::string& set_cookie);
    // The caller's cookie string joined with the cached cookies of the URL's host.
    BrowserCode add_setcookie_to_cookie(const std::string& url, const std::string& cookie, std::string& out);
    BrowserCode get_cache_cookie(const std::string& host, const std::string& name, std::string& value);
    void http_complete_register(const std::string& name, const HttpCompleteObserver& observer);
    void http_complete_unregister(const std::string& name);

    // ---- Speed caps shared out among running transfers.
    BrowserCode check_speed_limit();

    // ---- Called by curl tasks and handles on their thread.
    BrowserCode init_curl_easy_callback(HttpCurlEasyCallback& callback);
    BrowserCode alloc(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block);
    BrowserCode unalloc(unsigned size);
    int get_debug_level();
    BrowserCode on_connecting(int id);
    BrowserCode on_header_arrived(int id, int http_code, std::map<std::string, std::string>& headers);
    BrowserCode on_redirected(int id, std::string url);
    BrowserCode on_http_task_complete(int id, HttpTaskResult result, int http_code, int curl_code, int local_error,
                                      boost::shared_ptr<HttpMemoryBlock> body);
    BrowserCode on_http_task_sub_chunked(int id, boost::shared_ptr<HttpMemoryBlock>& chunk);

    // ---- Network queue (checked).
    BrowserCode on_notify_connecting(int id);
    BrowserCode on_notify_header_arrived(int id, int http_code, std::map<std::string, std::string> headers);
    BrowserCode on_notify_redirected(int id, std::string url);
    BrowserCode on_notify_http_task_complete(int id, HttpTaskResult result, int http_code, int curl_code,
                                             int local_error, boost::shared_ptr<HttpMemoryBlock> body);
    BrowserCode on_notify_http_task_sub_chunked(int id, boost::shared_ptr<HttpMemoryBlock> chunk);
    BrowserCode check_free_resource_network_thread();
    BrowserCode check_retry_curl_task_timer_network_thread();

    // ---- Worker queue (timer actions, checked).
    BrowserCode on_check_free_resource_timer();
    BrowserCode on_check_retry_curl_task_timer();

    // ---- Tasks, threads and timers.
    BrowserCode add_cmd_to_task(const boost::shared_ptr<HttpCurlCmd>& cmd, const boost::shared_ptr<HttpCurlTask>& task);
    BrowserCode check_curl_task_run(const boost::shared_ptr<HttpCurlTask>& task);
    BrowserCode add_retry_curl_task(const boost::shared_ptr<HttpCurlTask>& task);
    int work(boost::shared_ptr<HttpCurlTask> task);
    BrowserCode start_check_free_resource_timer();
    BrowserCode stop_check_free_resource_timer();
    BrowserCode start_check_retry_curl_task_timer();
    BrowserCode stop_check_retry_curl_task_timer();
    BrowserCode transform_string_to_http_memory_block(const std::string& text, boost::shared_ptr<HttpMemoryBlock>& block);
    BrowserCode transform_http_memory_block_to_string(const boost::shared_ptr<HttpMemoryBlock>& block, std::string& text);

    // Timers live on the worker queue of the running message loop; after a
    // restart of the loop they are made again on the new one.
    BrowserCode ensure_timers();

    static uint64_t get_hash_code(const std::string& host, int port);

    // For tests: the number of requests in the table, of running task threads,
    // and of free-resource sweeps so far.
    size_t trans_item_count_for_testing();
    size_t thread_count_for_testing();
    uint64_t free_resource_sweeps_for_testing();
    static SetCookieCache& set_cookie_cache_for_testing();
    boost::shared_ptr<HttpDns> http_dns_for_testing();

private:
    int alloc_cookie();
    BrowserCode add_trans_item(int id, bool is_recv, const HttpTaskCallback& callback,
                               const boost::shared_ptr<HttpCurlTask>& task, const boost::shared_ptr<AddTransTaskCmd>& cmd);
    BrowserCode start_request(int id);
    BrowserCode get_trans_item(int id, HttpTaskItem& item);
    BrowserCode change_trans_item_state(int id, TransState state);
    boost::shared_ptr<HttpCurlTask> get_curl_task(const std::string& url);
    BrowserCode make_request(const std::string& url, const std::string& cookie, bool is_recv,
                             const HttpTaskCallback& callback, int* id,
                             const boost::function<boost::shared_ptr<AddTransTaskCmd>(int id, const std::string& cookie)>&
                                 build);
    boost::shared_ptr<HttpCurlTask> create_task();

    void reap_finished_threads();
    void give_back_later(const boost::shared_ptr<HttpMemoryBlock>& block);
    // The predefined tasks, then the default one (which may be empty).
    std::vector<boost::shared_ptr<HttpCurlTask> > all_tasks();
    BrowserCode set_total_speed(bool recv, int64_t speed);
    BrowserCode send_speed_to_tasks(bool recv, int64_t speed);

    boost::shared_ptr<HttpMemoryPool> _memory_pool;
    std::map<uint64_t, boost::shared_ptr<HttpCurlTask> > _map_predefine_task;
    boost::shared_ptr<HttpCurlTask> _default_task;
    boost::shared_ptr<HttpDns> _http_dns;
    boost::recursive_mutex _trans_item_mutex;
    std::map<int, HttpTaskItem> _map_trans_item;
    std::set<boost::shared_ptr<HttpCurlTask> > _set_retry_task;
    int32_t _last_cookie;
    // Guards the speed totals and channel caps, the time-outs and the proxy
    // fields, and is held while the tasks take their copies, so that a task
    // never keeps a value the engine no longer stores. Taken after the
    // request-table lock and before _thread_mutex.
    boost::recursive_mutex _settings_mutex;
    int64_t _total_recv_speed;
    int64_t _channel_recv_speed;
    int64_t _total_send_speed;
    int64_t _channel_send_speed;
    int _connect_timeout;
    int _timeout;
    int _idle_timeout;
    int _debug_level;
    boost::shared_ptr<timer::AsyncTimer> _free_resource_timer;
    boost::shared_ptr<timer::AsyncTimer> _retry_curl_task_timer;
    boost::weak_ptr<boost::asio::io_context> _timer_ios;
    bool _retry_timer_armed;
    // initialize has asked the message loop to bring the timers back after each restart.
    bool _restart_hooked;
    std::atomic<bool> _notifications_stopped;
    // Guards _vec_thread, _finished_threads, _set_retry_task, _retry_timer_armed,
    // _map_predefine_task, _default_task and the timers.
    boost::recursive_mutex _thread_mutex;
    std::vector<boost::shared_ptr<boost::thread> > _vec_thread;
    // Threads whose body has returned, joined by the next caller that holds _thread_mutex.
    std::vector<boost::shared_ptr<boost::thread> > _finished_threads;
    int _proxy_type;
    std::string _proxy_host;
    std::string _proxy_user;
    std::string _proxy_password;
    int _proxy_port;
    boost::recursive_mutex _http_complete_mutex;
    std::map<std::string, HttpCompleteObserver> _map_http_complete;
    uint64_t _free_resource_sweeps;

    static SetCookieCache _map_set_cookie;
};

extern SafeRefcountObject<HttpEngine> g_object_http_engine;

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
