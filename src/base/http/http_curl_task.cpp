#include "base/http/http_curl_task.h"

#include <exception>
#include <set>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/http/http_curl_cmd.h"
#include "base/http/http_memory_block.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

// The longest a pass waits for socket activity while transfers run.
const int kMaxPollMs = 15;

}  // namespace

HttpCurlTask::HttpCurlTask(HttpCurlEasyCallback callback)
    : _callback(callback),
      _max_easy_count(1000),
      _running(false),
      _stop(false),
      _recv_speed(0),
      _send_speed(0),
      _connect_timeout(0),
      _timeout(0),
      _idle_timeout(0),
      _proxy_type(-1),
      _proxy_port(0),
      _multi(nullptr),
      _wakeup_pending(false) {}

HttpCurlTask::~HttpCurlTask() {
    {
        boost::recursive_mutex::scoped_lock lock(_add_trans_task_cmd_mutex);
        for (const boost::shared_ptr<AddTransTaskCmd>& cmd : _list_add_trans_task_cmd) {
            if (!cmd) {
                LVX_ASSERT_FAIL();
                continue;
            }
            report_failure(cmd->_cookie, CURLE_FAILED_INIT, HTTP_LOCAL_ERROR_NONE);
        }
        _list_add_trans_task_cmd.clear();
    }
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        for (const boost::shared_ptr<HttpCurlCmd>& cmd : _list_cmd) {
            AddTransTaskCmd* trans = dynamic_cast<AddTransTaskCmd*>(cmd.get());
            if (trans != nullptr) {
                report_failure(trans->_cookie, CURLE_FAILED_INIT, HTTP_LOCAL_ERROR_NONE);
            }
        }
        _list_cmd.clear();
    }
    {
        boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
        for (std::map<int, HttpCurlEasy*>::value_type& entry : _cookie_to_running_easy) {
            if (entry.second != nullptr) {
                entry.second->set_curl_result(CURLE_ABORTED_BY_CALLBACK);
                entry.second->set_curl_easy_state(HttpCurlEasy::STATE_COMPLETE);
                delete entry.second;
            }
        }
        _cookie_to_running_easy.clear();
    }
    {
        boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
        for (std::map<int, HttpCurlEasy*>::value_type& entry : _cookie_to_complete_easy) {
            delete entry.second;
        }
        _cookie_to_complete_easy.clear();
    }
    boost::recursive_mutex::scoped_lock lock(_idle_easy_mutex);
    for (HttpCurlEasy* easy : _list_idle_easy) {
        delete easy;
    }
    _list_idle_easy.clear();
}

void HttpCurlTask::report_failure(int cookie, int curl_code, int local_error) {
    on_http_task_complete(cookie, HTTP_TASK_FAILED, 0, curl_code, local_error, boost::shared_ptr<HttpMemoryBlock>());
}

BrowserCode HttpCurlTask::on_http_task_complete(int cookie, HttpTaskResult result, int http_code, int curl_code,
                                                int local_error, boost::shared_ptr<HttpMemoryBlock> body) {
    LVX_CHECK_RETURN(_callback.on_http_task_complete, BROWSER_CODE_NOT_INITIALIZED);
    return _callback.on_http_task_complete(cookie, result, http_code, curl_code, local_error, body);
}

void HttpCurlTask::add_cmd(const boost::shared_ptr<HttpCurlCmd>& cmd) {
    if (!(cmd)) {
        LVX_ASSERT_FAIL();
        return;
    }
    boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
    _list_cmd.push_back(cmd);
    _cmd_condition.notify_one();
    // A loop waiting for socket activity picks the command up at once. One
    // wake-up serves every command queued before the loop looks again.
    if (_multi != nullptr && !_wakeup_pending) {
        _wakeup_pending = true;
        curl_multi_wakeup(_multi);
    }
}

bool HttpCurlTask::is_need_startup() {
    boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
    return !_running && !_stop && !_list_cmd.empty();
}

void HttpCurlTask::destroy() {
    boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
    _stop = true;
    _cmd_condition.notify_all();
    if (_multi != nullptr) {
        curl_multi_wakeup(_multi);
    }
}

BrowserCode HttpCurlTask::set_opration_timeout(int connect_timeout, int timeout, int idle_timeout_ms) {
    boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
    _connect_timeout = connect_timeout < 0 ? 0 : connect_timeout;
    _timeout = timeout < 0 ? 0 : timeout;
    _idle_timeout = idle_timeout_ms < 0 ? 0 : idle_timeout_ms;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::set_proxy(int type, const std::string& host, int port, const std::string& user,
                                    const std::string& password) {
    boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
    if (type == 0) {
        _proxy_type = -1;
        _proxy_host.clear();
        _proxy_port = 0;
        _proxy_user.clear();
        _proxy_password.clear();
        return BROWSER_CODE_SUCCESS;
    }
    LVX_CHECK_RETURN(type >= 1 && type <= 3, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(!host.empty() && port > 0, BROWSER_CODE_INVALID_ARGUMENT);
    int curl_type = 0;
    BrowserCode converted = util::convert_proxy_type(type, curl_type);
    LVX_CHECK_RETURN(converted == BROWSER_CODE_SUCCESS, converted);
    _proxy_type = curl_type;
    _proxy_host = host;
    _proxy_port = port;
    _proxy_user = user;
    _proxy_password = password;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::set_max_easy_count(unsigned count) {
    LVX_CHECK_RETURN(count != 0, BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
    _max_easy_count = count;
    return BROWSER_CODE_SUCCESS;
}

bool HttpCurlTask::execute() {
    CmdList batch;
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        if (_running) {
            return true;
        }
        batch.swap(_list_cmd);
        _running = !batch.empty();
    }
    if (batch.empty()) {
        return false;
    }
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        // The transfers of this batch cannot run here; they must not wait for ever.
        LVX_ASSERT_FAIL();
        fail_transfers(batch, CURLE_OUT_OF_MEMORY, kHttpLocalErrorNoCurlHandle);
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        _running = false;
        return true;
    }
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        _multi = multi;
        _wakeup_pending = false;
    }
    // A new multi handle starts with an empty address cache.
    _pins.clear();
    _stale_pins.clear();
    bool stopped = true;
    bool failed = false;
    try {
        stopped = run_loop(multi, batch);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpCurlTask::execute exception %s", e.what());
        failed = true;
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "HttpCurlTask::execute unknow error");
        failed = true;
    }
    if (stopped || failed) {
        // No other loop can have started: _running is still set. Nothing this
        // loop held may wait for ever, so everything is reported now (the
        // request table keeps the task alive, its destructor would come too late).
        abandon_transfers(multi, batch);
    }
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        if (_multi == multi) {
            _multi = nullptr;
        }
        if (stopped || failed) {
            _running = false;
        }
    }
    curl_multi_cleanup(multi);
    return stopped || failed;
}

// Returns true when the task was stopped. Returns false when a pass found no
// command and no transfer after its idle wait; the loop has then given the
// task up (_running and _multi cleared in one step) and must not touch its
// maps again: a command queued from then on starts a loop of its own.
bool HttpCurlTask::run_loop(CURLM* multi, CmdList& batch) {
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        if (_stop) {
            return true;
        }
    }
    for (;;) {
        run_batch(batch);
        check_list_add_trans_task_cmd(multi);
        const int running = run_multi_perform(multi);
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        if (running <= 0 && _idle_timeout >= 1 && _list_cmd.empty() && !_stop) {
            boost::shared_ptr<HttpCurlTask> self = shared_from_this();
            _cmd_condition.timed_wait(lock, boost::posix_time::milliseconds(_idle_timeout),
                                      [self] { return self->_stop || !self->_list_cmd.empty(); });
        }
        if (_stop) {
            return true;
        }
        batch.swap(_list_cmd);
        _list_cmd.clear();
        if (batch.empty() && running <= 0) {
            _running = false;
            _multi = nullptr;
            return false;
        }
    }
}

void HttpCurlTask::abandon_transfers(CURLM* multi, CmdList& batch) {
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        batch.splice(batch.end(), _list_cmd);
    }
    fail_transfers(batch, CURLE_FAILED_INIT, HTTP_LOCAL_ERROR_NONE);
    std::map<int, HttpCurlEasy*> running;
    {
        boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
        running.swap(_cookie_to_running_easy);
    }
    for (std::map<int, HttpCurlEasy*>::value_type& entry : running) {
        if (entry.second == nullptr) {
            LVX_ASSERT_FAIL();
            continue;
        }
        complete_transfer(multi, entry.first, entry.second, CURLE_ABORTED_BY_CALLBACK);
    }
    // Sub-chunks that no resume will ever fetch.
    boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
    for (std::map<int, HttpCurlEasy*>::value_type& entry : _cookie_to_complete_easy) {
        if (entry.second != nullptr && entry.second->in_sub_chunked_handle()) {
            entry.second->end_sub_chunked(HTTP_TASK_FAILED);
        }
    }
}

void HttpCurlTask::complete_transfer(CURLM* multi, int cookie, HttpCurlEasy* easy, int curl_code) {
    unpin_resolve_entry(cookie);
    easy->set_curl_result(curl_code);
    // Out of the multi handle before the completion is posted: from then on
    // the network queue may read and reset the handle.
    if (curl_multi_remove_handle(multi, easy->get_curl_handle()) != CURLM_OK) {
        LVX_ASSERT_FAIL();
    }
    boost::recursive_mutex::scoped_lock complete_lock(_complete_easy_mutex);
    if (!_cookie_to_complete_easy.insert(std::make_pair(cookie, easy)).second) {
        internal_log(LOG_CLASS_ERROR, " _cookie_to_complete_easy.insert cookie = %d", cookie);
        put_idle_curl_easy(easy);
        return;
    }
    easy->set_curl_easy_state(HttpCurlEasy::STATE_COMPLETE);
}

void HttpCurlTask::run_batch(CmdList& batch) {
    for (const boost::shared_ptr<HttpCurlCmd>& cmd : batch) {
        if (!cmd) {
            LVX_ASSERT_FAIL();
            continue;
        }
        try {
            if (cmd->do_work(this) != BROWSER_CODE_SUCCESS) {
                LVX_ASSERT_FAIL();
            }
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "HttpCurlTask::run_batch exception %s", e.what());
        }
    }
    batch.clear();
}

void HttpCurlTask::fail_transfers(CmdList& batch, int curl_code, int local_error) {
    for (const boost::shared_ptr<HttpCurlCmd>& cmd : batch) {
        AddTransTaskCmd* trans = dynamic_cast<AddTransTaskCmd*>(cmd.get());
        if (trans != nullptr) {
            report_failure(trans->_cookie, curl_code, local_error);
        }
    }
    batch.clear();
    boost::recursive_mutex::scoped_lock lock(_add_trans_task_cmd_mutex);
    for (const boost::shared_ptr<AddTransTaskCmd>& cmd : _list_add_trans_task_cmd) {
        if (cmd) {
            report_failure(cmd->_cookie, curl_code, local_error);
        }
    }
    _list_add_trans_task_cmd.clear();
}

void HttpCurlTask::add_trans_task_cmd(const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    if (!(cmd)) {
        LVX_ASSERT_FAIL();
        return;
    }
    boost::recursive_mutex::scoped_lock lock(_add_trans_task_cmd_mutex);
    _list_add_trans_task_cmd.push_back(cmd);
}

void HttpCurlTask::check_list_add_trans_task_cmd(CURLM* multi) {
    for (;;) {
        size_t running = 0;
        unsigned max_count = 0;
        {
            boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
            running = _cookie_to_running_easy.size();
            max_count = _max_easy_count;
        }
        boost::shared_ptr<AddTransTaskCmd> cmd;
        {
            boost::recursive_mutex::scoped_lock lock(_add_trans_task_cmd_mutex);
            if (running >= max_count || _list_add_trans_task_cmd.empty()) {
                return;
            }
            cmd = _list_add_trans_task_cmd.front();
            _list_add_trans_task_cmd.pop_front();
        }
        if (!cmd) {
            LVX_ASSERT_FAIL();
            continue;
        }
        const int cookie = cmd->_cookie;
        HttpCurlEasy* easy = get_curl_easy();
        if (easy == nullptr || !easy->usable()) {
            delete easy;
            report_failure(cookie, CURLE_OUT_OF_MEMORY, kHttpLocalErrorNoCurlHandle);
            continue;
        }
        {
            boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
            if (!_cookie_to_running_easy.insert(std::make_pair(cookie, easy)).second) {
                put_idle_curl_easy(easy);
                report_failure(cookie, CURLE_HTTP2, kHttpLocalErrorNoCurlHandle);
                LVX_ASSERT_FAIL();
                continue;
            }
        }
        const std::vector<std::string> resolve = resolve_lines(*cmd);
        if (easy->set_trans_task_cmd(cmd) != BROWSER_CODE_SUCCESS ||
            (!resolve.empty() && easy->set_http_dns(resolve) != BROWSER_CODE_SUCCESS) ||
            curl_multi_add_handle(multi, easy->get_curl_handle()) != CURLM_OK) {
            LVX_ASSERT_FAIL();
            {
                boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
                _cookie_to_running_easy.erase(cookie);
            }
            put_idle_curl_easy(easy);
            report_failure(cookie, CURLE_FAILED_INIT, kHttpLocalErrorNoCurlHandle);
            continue;
        }
        pin_resolve_entry(cookie, cmd->_resolve_entry);
        easy->set_curl_easy_state(HttpCurlEasy::STATE_RUNNING);
    }
}

namespace {
// "host:port" of a resolve-list entry that adds an address ("host:port:address"
// or "+host:port:address"); empty for a removal or a malformed entry.
std::string pinned_host_port(const std::string& entry) {
    const size_t start = !entry.empty() && entry[0] == '+' ? 1 : 0;
    if (entry.empty() || entry[0] == '-') {
        return std::string();
    }
    const size_t first = entry.find(':', start);
    const size_t second = first == std::string::npos ? std::string::npos : entry.find(':', first + 1);
    return second == std::string::npos ? std::string() : entry.substr(start, second - start);
}
}  // namespace

// The multi handle keeps every address a resolve entry gives it for all of
// its transfers: an entry must end with its own transfer, so the next
// transfer's list first drops the entries of the transfers that have ended.
std::vector<std::string> HttpCurlTask::resolve_lines(const AddTransTaskCmd& cmd) {
    std::vector<std::string> lines;
    for (const std::string& host_port : _stale_pins) {
        lines.push_back("-" + host_port);
    }
    if (!cmd._resolve_entry.empty()) {
        lines.push_back(cmd._resolve_entry);
    }
    return lines;
}

void HttpCurlTask::pin_resolve_entry(int cookie, const std::string& entry) {
    _stale_pins.clear();
    const std::string host_port = pinned_host_port(entry);
    if (!host_port.empty()) {
        _pins[cookie] = host_port;
    }
}

void HttpCurlTask::unpin_resolve_entry(int cookie) {
    std::map<int, std::string>::iterator it = _pins.find(cookie);
    if (it != _pins.end()) {
        _stale_pins.insert(it->second);
        _pins.erase(it);
    }
}

HttpCurlEasy* HttpCurlTask::get_curl_easy() {
    HttpCurlEasy* easy = nullptr;
    {
        boost::recursive_mutex::scoped_lock lock(_idle_easy_mutex);
        if (!_list_idle_easy.empty()) {
            easy = _list_idle_easy.back();
            _list_idle_easy.pop_back();
        }
    }
    if (easy != nullptr) {
        easy->init_data();
    } else {
        try {
            easy = new HttpCurlEasy(_callback);
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "HttpCurlTask::get_curl_easy exception %s", e.what());
            return nullptr;
        }
    }
    init_curl_easy(easy);
    return easy;
}

BrowserCode HttpCurlTask::init_curl_easy(HttpCurlEasy* easy) {
    LVX_CHECK_RETURN(easy != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    CURL* curl = easy->get_curl_handle();
    LVX_CHECK_RETURN(curl != nullptr, BROWSER_CODE_NOT_INITIALIZED);
    boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
    if (curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(_recv_speed)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(_send_speed)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(_connect_timeout)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(_timeout)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXY, static_cast<char*>(nullptr)) != CURLE_OK) {
        LVX_ASSERT_FAIL();
    }
    return util::set_curl_proxy(curl, _proxy_type, _proxy_host, _proxy_port, _proxy_user, _proxy_password);
}

BrowserCode HttpCurlTask::uninit_curl_easy(HttpCurlEasy* easy) {
    LVX_CHECK_RETURN(easy != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    CURL* curl = easy->get_curl_handle();
    LVX_CHECK_RETURN(curl != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    if (curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(0)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(0)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXY, static_cast<char*>(nullptr)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, static_cast<char*>(nullptr)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, static_cast<char*>(nullptr)) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)) != CURLE_OK) {
        LVX_ASSERT_FAIL();
    }
    return BROWSER_CODE_SUCCESS;
}

// The handle is reset before it joins the idle list, so the task thread never
// takes a handle that another thread is still resetting.
void HttpCurlTask::put_idle_curl_easy(HttpCurlEasy* easy) {
    if (!(easy != nullptr)) {
        LVX_ASSERT_FAIL();
        return;
    }
    easy->set_curl_easy_state(HttpCurlEasy::STATE_IDLE);
    uninit_curl_easy(easy);
    boost::recursive_mutex::scoped_lock lock(_idle_easy_mutex);
    _list_idle_easy.push_back(easy);
}

// Collects what finished before waiting, so a completion is never held back
// by the wait for the other transfers.
int HttpCurlTask::run_multi_perform(CURLM* multi) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
        LVX_ASSERT_FAIL();
    }
    check_multi_done(multi);
    if (running < 1) {
        return running;
    }
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        if (!_list_cmd.empty() || _stop) {
            return running;
        }
        // From here on a new command must wake the poll below.
        _wakeup_pending = false;
    }
    long timeout = -1;
    if (curl_multi_timeout(multi, &timeout) != CURLM_OK) {
        LVX_ASSERT_FAIL();
    }
    int wait = (timeout < 0 || timeout > kMaxPollMs) ? kMaxPollMs : static_cast<int>(timeout);
    if (wait > 0 && curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
        internal_log(LOG_CLASS_ERROR, "run_multi_perform poll error");
    }
    return running;
}

void HttpCurlTask::check_multi_done(CURLM* multi) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) {
            LVX_ASSERT_FAIL();
            continue;
        }
        boost::recursive_mutex::scoped_lock running_lock(_running_easy_mutex);
        for (std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_running_easy.begin();
             it != _cookie_to_running_easy.end(); ++it) {
            HttpCurlEasy* easy = it->second;
            if (easy == nullptr) {
                LVX_ASSERT_FAIL();
                continue;
            }
            if (easy->get_curl_handle() != msg->easy_handle) {
                continue;
            }
            const int cookie = it->first;
            const CURLcode code = msg->data.result;
            _cookie_to_running_easy.erase(it);
            complete_transfer(multi, cookie, easy, code);
            break;
        }
    }
}

BrowserCode HttpCurlTask::find_complete_curl_easy(int cookie, HttpCurlEasy*& easy) {
    boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
    std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_complete_easy.find(cookie);
    if (it == _cookie_to_complete_easy.end()) {
        return BROWSER_CODE_FAILED;
    }
    LVX_CHECK_RETURN(it->second != nullptr, BROWSER_CODE_FAILED);
    easy = it->second;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::idle_curl_easy(int cookie) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    HttpCurlEasy* easy = nullptr;
    {
        boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
        std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_complete_easy.find(cookie);
        LVX_CHECK_RETURN(it != _cookie_to_complete_easy.end() && it->second != nullptr, BROWSER_CODE_FAILED);
        easy = it->second;
        _cookie_to_complete_easy.erase(it);
    }
    put_idle_curl_easy(easy);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::get_response_header(int cookie, const std::string& name, std::string& value) {
    LVX_CHECK_RETURN(!name.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
    HttpCurlEasy* easy = nullptr;
    if (find_complete_curl_easy(cookie, easy) != BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_FAILED;
    }
    return easy->get_response_header(name, value);
}

BrowserCode HttpCurlTask::get_curl_info(int cookie, int info, std::string& value) {
    boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
    HttpCurlEasy* easy = nullptr;
    LVX_CHECK_RETURN(find_complete_curl_easy(cookie, easy) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    return easy->get_curl_info(info, value);
}

BrowserCode HttpCurlTask::garbage_collect(int age_ms) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    const long long now = platform::get_tick_count();
    std::vector<HttpCurlEasy*> expired;
    {
        boost::recursive_mutex::scoped_lock lock(_idle_easy_mutex);
        for (std::list<HttpCurlEasy*>::iterator it = _list_idle_easy.begin(); it != _list_idle_easy.end();) {
            if (*it == nullptr) {
                LVX_ASSERT_FAIL();
                it = _list_idle_easy.erase(it);
                continue;
            }
            if (static_cast<long long>((*it)->get_last_acesss_tickcount()) + age_ms < now) {
                expired.push_back(*it);
                it = _list_idle_easy.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HttpCurlEasy* easy : expired) {
        delete easy;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::set_speed(int64_t speed, int64_t& field, CURLoption option) {
    if (speed < 0) {
        LVX_ASSERT_FAIL();
        speed = 0;
    }
    {
        boost::recursive_mutex::scoped_lock lock(_cmd_mutex);
        field = speed;
    }
    boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
    for (std::map<int, HttpCurlEasy*>::value_type& entry : _cookie_to_running_easy) {
        if (entry.second == nullptr ||
            curl_easy_setopt(entry.second->get_curl_handle(), option, static_cast<curl_off_t>(speed)) != CURLE_OK) {
            LVX_ASSERT_FAIL();
        }
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::set_send_speed(int64_t speed) {
    return set_speed(speed, _send_speed, CURLOPT_MAX_SEND_SPEED_LARGE);
}

BrowserCode HttpCurlTask::set_recv_speed(int64_t speed) {
    return set_speed(speed, _recv_speed, CURLOPT_MAX_RECV_SPEED_LARGE);
}

BrowserCode HttpCurlTask::stop_curl_easy(int cookie) {
    {
        boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
        std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_running_easy.find(cookie);
        if (it != _cookie_to_running_easy.end()) {
            LVX_CHECK_RETURN(it->second != nullptr, BROWSER_CODE_FAILED);
            it->second->cancel_request();
            return BROWSER_CODE_SUCCESS;
        }
    }
    // The transfer has ended but its sub-chunks are still being taken: a
    // caller that cancels stops resuming, so the completion goes out now.
    boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
    HttpCurlEasy* easy = nullptr;
    if (find_complete_curl_easy(cookie, easy) != BROWSER_CODE_SUCCESS || !easy->in_sub_chunked_handle()) {
        return BROWSER_CODE_FAILED;
    }
    easy->end_sub_chunked(HTTP_TASK_CANCELLED);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::set_idle_timeout(int cookie, int seconds) {
    boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
    std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_running_easy.find(cookie);
    if (it == _cookie_to_running_easy.end()) {
        return BROWSER_CODE_FAILED;
    }
    LVX_CHECK_RETURN(it->second != nullptr, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(curl_easy_setopt(it->second->get_curl_handle(), CURLOPT_TIMEOUT, static_cast<long>(seconds)) ==
                         CURLE_OK,
                     BROWSER_CODE_FAILED);
    internal_log(LOG_CLASS_ERROR, "HttpCurlTask::set_idle_timeout idle_timeout=%d", seconds);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpCurlTask::set_sub_chunked_mode(int cookie) {
    boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
    std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_running_easy.find(cookie);
    if (it == _cookie_to_running_easy.end()) {
        return BROWSER_CODE_FAILED;
    }
    LVX_CHECK_RETURN(it->second != nullptr, BROWSER_CODE_FAILED);
    return it->second->set_sub_chunked_mode();
}

BrowserCode HttpCurlTask::sub_chunked_resume(int cookie) {
    {
        boost::recursive_mutex::scoped_lock lock(_running_easy_mutex);
        std::map<int, HttpCurlEasy*>::iterator it = _cookie_to_running_easy.find(cookie);
        if (it != _cookie_to_running_easy.end()) {
            LVX_CHECK_RETURN(it->second != nullptr, BROWSER_CODE_FAILED);
            LVX_CHECK_RETURN(it->second->set_http_resume(false) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
            return BROWSER_CODE_SUCCESS;
        }
    }
    // Held while resuming, so the network queue cannot put the handle back meanwhile.
    boost::recursive_mutex::scoped_lock lock(_complete_easy_mutex);
    HttpCurlEasy* easy = nullptr;
    if (find_complete_curl_easy(cookie, easy) == BROWSER_CODE_SUCCESS && easy->in_sub_chunked_handle()) {
        LVX_CHECK_RETURN(easy->set_http_resume(true) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    }
    return BROWSER_CODE_SUCCESS;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
