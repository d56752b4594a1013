#ifndef LUMIVEX_BASE_HTTP_HTTP_CURL_TASK_H
#define LUMIVEX_BASE_HTTP_HTTP_CURL_TASK_H

#include <curl/curl.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/http/http_curl_easy.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

class AddTransTaskCmd;
class HttpCurlCmd;

// One libcurl multi handle driven by one loop on one thread at a time, with a
// command queue any thread may fill, transfers waiting for a curl handle,
// running and completed transfers, and idle curl handles kept for reuse.
//
// Threads: add_cmd, is_need_startup, destroy and the setters run on any
// thread; idle_curl_easy, get_response_header, get_curl_info and
// garbage_collect on the network queue; everything else, every command and
// every libcurl callback, on the task's thread inside execute().
// Lock order: running map, completed map, idle list; the queue lock and the
// pending-list lock are never held with them.
class HttpCurlTask : private boost::noncopyable, public boost::enable_shared_from_this<HttpCurlTask> {
public:
    explicit HttpCurlTask(HttpCurlEasyCallback callback);
    ~HttpCurlTask();

    void add_cmd(const boost::shared_ptr<HttpCurlCmd>& cmd);
    // No loop serves the task, it is not stopped, and commands wait.
    bool is_need_startup();
    // The loop; returns when the task has been idle for its idle time-out
    // (false) or was stopped (true).
    bool execute();
    void destroy();
    BrowserCode set_opration_timeout(int connect_timeout, int timeout, int idle_timeout_ms);
    BrowserCode set_proxy(int type, const std::string& host, int port, const std::string& user,
                          const std::string& password);
    BrowserCode set_max_easy_count(unsigned count);
    BrowserCode garbage_collect(int age_ms);
    BrowserCode idle_curl_easy(int cookie);
    BrowserCode get_response_header(int cookie, const std::string& name, std::string& value);
    BrowserCode get_curl_info(int cookie, int info, std::string& value);
    BrowserCode on_http_task_complete(int cookie, HttpTaskResult result, int http_code, int curl_code,
                                      int local_error, boost::shared_ptr<HttpMemoryBlock> body);

    // Task thread only (commands).
    void add_trans_task_cmd(const boost::shared_ptr<AddTransTaskCmd>& cmd);
    BrowserCode set_send_speed(int64_t speed);
    BrowserCode set_recv_speed(int64_t speed);
    BrowserCode stop_curl_easy(int cookie);
    BrowserCode set_idle_timeout(int cookie, int seconds);
    BrowserCode set_sub_chunked_mode(int cookie);
    BrowserCode sub_chunked_resume(int cookie);

private:
    typedef std::list<boost::shared_ptr<HttpCurlCmd> > CmdList;

    bool run_loop(CURLM* multi, CmdList& batch);
    // A stopped or failed loop reports what it held: waiting and queued
    // transfers, running ones (through their handle), sub-chunks still queued.
    void abandon_transfers(CURLM* multi, CmdList& batch);
    // Moves a finished transfer to the completed map and lets its handle report it.
    void complete_transfer(CURLM* multi, int cookie, HttpCurlEasy* easy, int curl_code);
    void run_batch(CmdList& batch);
    std::vector<std::string> resolve_lines(const AddTransTaskCmd& cmd);
    void pin_resolve_entry(int cookie, const std::string& entry);
    void unpin_resolve_entry(int cookie);
    void check_list_add_trans_task_cmd(CURLM* multi);
    int run_multi_perform(CURLM* multi);
    void check_multi_done(CURLM* multi);
    void fail_transfers(CmdList& batch, int curl_code, int local_error);
    HttpCurlEasy* get_curl_easy();
    BrowserCode init_curl_easy(HttpCurlEasy* easy);
    BrowserCode uninit_curl_easy(HttpCurlEasy* easy);
    void put_idle_curl_easy(HttpCurlEasy* easy);
    BrowserCode find_complete_curl_easy(int cookie, HttpCurlEasy*& easy);
    void report_failure(int cookie, int curl_code, int local_error);
    // Stores a speed cap and gives it to every running transfer.
    BrowserCode set_speed(int64_t speed, int64_t& field, CURLoption option);

    HttpCurlEasyCallback _callback;
    unsigned _max_easy_count;
    std::map<int, HttpCurlEasy*> _cookie_to_running_easy;
    boost::recursive_mutex _running_easy_mutex;
    std::map<int, HttpCurlEasy*> _cookie_to_complete_easy;
    boost::recursive_mutex _complete_easy_mutex;
    std::list<HttpCurlEasy*> _list_idle_easy;
    boost::recursive_mutex _idle_easy_mutex;
    CmdList _list_cmd;
    boost::condition_variable_any _cmd_condition;
    bool _running;
    boost::recursive_mutex _cmd_mutex;
    std::list<boost::shared_ptr<AddTransTaskCmd> > _list_add_trans_task_cmd;
    boost::recursive_mutex _add_trans_task_cmd_mutex;
    bool _stop;
    // Guarded by _cmd_mutex: the settings below and the multi handle of the running loop.
    int64_t _recv_speed;
    int64_t _send_speed;
    int _connect_timeout;
    int _timeout;
    int _idle_timeout;
    int _proxy_type;
    std::string _proxy_host;
    int _proxy_port;
    std::string _proxy_user;
    std::string _proxy_password;
    CURLM* _multi;
    // Under _cmd_mutex: a wake-up was sent to _multi that its loop has not
    // yet consumed by looking at the command list.
    bool _wakeup_pending;
    // Task thread only, for the multi handle of the running loop: the
    // "host:port" each running transfer's resolve entry put into its address
    // cache, and those of ended transfers that the next transfer drops.
    std::map<int, std::string> _pins;
    std::set<std::string> _stale_pins;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
