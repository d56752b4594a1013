/*
 * Runs HTTP transfers through libcurl tasks for callers on any thread and reports their progress
 * on the network queue. A request picks a task by host and port, gets an id and an entry in
 * _map_trans_item, and its command goes to the task, whose thread is started on demand. Hooks
 * fired by the task are posted to the network queue, where the on_notify methods check the entry's
 * state, call the caller and at completion erase the entry. Where locks nest, the order is
 * _trans_item_mutex, _settings_mutex, _thread_mutex. Timers on the worker queue retry failed
 * thread starts and sweep idle resources.
 */
#include "base/http/http_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include <boost/bind/bind.hpp>

#include "base/async_timer.h"
#include "base/http/http_curl_cmd.h"
#include "base/http/http_curl_task.h"
#include "base/http/http_dns.h"
#include "base/http/http_memory_block.h"
#include "base/http/http_memory_pool.h"
#include "base/http/http_set_cookie_cache.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/url_parser.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

SafeRefcountObject<HttpEngine> g_object_http_engine;
// Static, so the cookies belong to the process and not to one engine object; they outlast an
// engine that is shut down and replaced.
SetCookieCache HttpEngine::_map_set_cookie;

namespace {

// Compared with the size of _vec_thread, which holds the threads that have not yet left work().
// Tasks beyond this number wait in the retry set.
const int kMaxTaskThreads = 4;
const int kRetryCurlTaskMs = 2000;
// Serves twice: as the period of the sweep timer and as the argument the sweep hands to the pool's
// free_unused and to each task's garbage_collect.
const int kFreeResourceMs = 30000;

// At exit (or when the library is unloaded) the engine's threads are stopped
// and joined before the statics they use go.
void shut_down_engine_at_exit() {
    boost::shared_ptr<HttpEngine> engine = g_object_http_engine.get();
    if (engine) {
        // Notifications stop first, so that hooks fired while the tasks are being destroyed post
        // nothing more to the message loop.
        engine->stop_notifying();
        engine->destroy_task();
        engine->uninitialize();
    }
}

// On the worker queue of a message loop that has just started again: the
// sweep and the thread-start retry must not wait for the next request.
void restart_timers(const boost::weak_ptr<HttpEngine>& weak) {
    // The hook holds only a weak pointer, so a restart of the message loop after the engine is
    // gone does nothing.
    boost::shared_ptr<HttpEngine> engine = weak.lock();
    if (engine) {
        engine->ensure_timers();
    }
}

}  // namespace

// Only sets plain values. Tasks and timers bind shared_from_this, which does not work before a
// shared_ptr owns the object, so they are made in initialize or later. The id counter starts at 1
// and is raised before use, so the first request gets id 2.
HttpEngine::HttpEngine()
    : _last_cookie(1),
      _total_recv_speed(0),
      _channel_recv_speed(0),
      _total_send_speed(0),
      _channel_send_speed(0),
      _connect_timeout(12),
      _timeout(36),
      _idle_timeout(30000),
      _debug_level(2),
      _retry_timer_armed(false),
      _restart_hooked(false),
      _notifications_stopped(false),
      _proxy_type(0),
      _proxy_port(0),
      _free_resource_sweeps(0) {}

HttpEngine::~HttpEngine() {}

// ---- Start and shut-down --------------------------------------------------

BrowserCode HttpEngine::initialize() {
    // Comes before the first task is created, because libcurl wants its global set-up done before
    // its other functions are used. A failure ends the start with no engine state changed.
    CURLcode global = curl_global_init(CURL_GLOBAL_ALL);
    if (global != CURLE_OK) {
        internal_log(LOG_CLASS_ERROR, "HttpEngine::init curl_global_init return %u ", static_cast<unsigned>(global));
        return BROWSER_CODE_FAILED;
    }
    // create_task binds shared_from_this into the task's hooks, so the engine must already be
    // owned by a shared_ptr when initialize is called.
    boost::shared_ptr<HttpCurlTask> task = create_task();
    LVX_CHECK_RETURN(task, BROWSER_CODE_CREATE_FAILED);
    set_operation_timeout(task);
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        _default_task = task;
    }
    // Kept if it exists, so blocks handed out before a repeated initialize still belong to the
    // pool that unalloc talks to.
    if (!_memory_pool) {
        _memory_pool.reset(new HttpMemoryPool());
    }
    LVX_CHECK_RETURN(_memory_pool, BROWSER_CODE_CREATE_FAILED);
    boost::shared_ptr<messageloop::MessageLoopManager> manager = messageloop::message_loop_manager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    // Both timers need the worker queue's io_context, so the message loop must be running before
    // the engine starts.
    if (!manager->get_worker_ios()) {
        internal_log(LOG_CLASS_ERROR, "HttpEngine::init get network ios failed");
        return BROWSER_CODE_NOT_INITIALIZED;
    }
    BrowserCode ret = ensure_timers();
    if (ret != BROWSER_CODE_SUCCESS) {
        return ret;
    }
    if (!_http_dns) {
        _http_dns.reset(new HttpDns());
        LVX_CHECK_RETURN(_http_dns, BROWSER_CODE_CREATE_FAILED);
        _http_dns->initialize();
    }
    static bool s_exit_hook = false;
    if (!s_exit_hook) {
        // Exit handlers run in reverse order of registration, mixed with the destructors of
        // statics, so statics already constructed at this point are destroyed only after the
        // handler has run. The flag is set only when atexit accepts the handler; otherwise the
        // next initialize tries again.
        s_exit_hook = std::atexit(&shut_down_engine_at_exit) == 0;
    }
    // Hooked once per engine, as each further registration would add one more call at every start
    // of the message loop.
    if (!_restart_hooked) {
        _restart_hooked = true;
        messageloop::on_every_start(
            boost::bind(&restart_timers, boost::weak_ptr<HttpEngine>(shared_from_this())));
    }
    return BROWSER_CODE_SUCCESS;
}

// Makes sure both timers live on the current worker io_context. It is cheap when nothing has
// changed, so make_request calls it for every request, and the message loop's start hook calls it
// after a restart.
BrowserCode HttpEngine::ensure_timers() {
    boost::shared_ptr<messageloop::MessageLoopManager> manager = messageloop::message_loop_manager();
    LVX_CHECK_RETURN(manager, BROWSER_CODE_NOT_INITIALIZED);
    boost::shared_ptr<boost::asio::io_context> ios = manager->get_worker_ios();
    LVX_CHECK_RETURN(ios, BROWSER_CODE_NOT_INITIALIZED);
    bool retry_waiting = false;
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        // Timers bound to an earlier io_context would not fire on the new one. _timer_ios is a
        // weak pointer: if the old context is gone, lock() gives null, which never equals the
        // non-null ios, and the timers are rebuilt.
        if (_free_resource_timer && _retry_curl_task_timer && _timer_ios.lock() == ios) {
            return BROWSER_CODE_SUCCESS;
        }
        if (_free_resource_timer) {
            _free_resource_timer->cancel();
        }
        if (_retry_curl_task_timer) {
            _retry_curl_task_timer->cancel();
        }
        _free_resource_timer.reset(new timer::AsyncTimer(ios));
        _retry_curl_task_timer.reset(new timer::AsyncTimer(ios));
        LVX_CHECK_RETURN(_free_resource_timer && _retry_curl_task_timer, BROWSER_CODE_CREATE_FAILED);
        _timer_ios = ios;
        // The cancelled timer will not deliver its tick, so a flag left at true would make
        // start_check_retry_curl_task_timer believe a retry is still coming. Tasks already waiting
        // are noted and get a new timer below.
        _retry_timer_armed = false;
        retry_waiting = !_set_retry_task.empty();
    }
    start_check_free_resource_timer();
    if (retry_waiting) {
        start_check_retry_curl_task_timer();
    }
    return BROWSER_CODE_SUCCESS;
}

// Works on a snapshot from all_tasks, so _thread_mutex is not held while a task is destroyed. The
// tasks stay in their tables; uninitialize drops them later.
BrowserCode HttpEngine::destroy_task() {
    for (const boost::shared_ptr<HttpCurlTask>& task : all_tasks()) {
        if (task) {
            task->destroy();
        }
    }
    return BROWSER_CODE_SUCCESS;
}

// Returns the predefined tasks in key order and then the default task, which is in last place even
// when it is null. The result therefore has at least one element, and callers must check each for
// null. set_proxy relies on this order.
std::vector<boost::shared_ptr<HttpCurlTask> > HttpEngine::all_tasks() {
    std::vector<boost::shared_ptr<HttpCurlTask> > tasks;
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    for (const auto& entry : _map_predefine_task) {
        tasks.push_back(entry.second);
    }
    tasks.push_back(_default_task);
    return tasks;
}

void HttpEngine::uninitialize() {
    // Comes before the joins below, since a join waits until the task's execute has returned.
    destroy_task();
    std::vector<boost::shared_ptr<boost::thread> > threads;
    boost::shared_ptr<timer::AsyncTimer> free_timer;
    boost::shared_ptr<timer::AsyncTimer> retry_timer;
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        // Timers and threads are moved out under the lock and handled after it is released. work()
        // needs _thread_mutex before its thread can end, so joining with the lock held would
        // deadlock.
        free_timer.swap(_free_resource_timer);
        retry_timer.swap(_retry_curl_task_timer);
        threads.swap(_vec_thread);
        threads.insert(threads.end(), _finished_threads.begin(), _finished_threads.end());
        _finished_threads.clear();
    }
    if (free_timer) {
        free_timer->cancel();
    }
    if (retry_timer) {
        retry_timer->cancel();
    }
    if (_http_dns) {
        _http_dns->uninitialize();
    }
    {
        boost::recursive_mutex::scoped_lock lock(_http_complete_mutex);
        _map_http_complete.clear();
    }
    for (const boost::shared_ptr<boost::thread>& thread : threads) {
        // A thread that joins itself would deadlock or throw, so the calling thread is left out
        // should it be one of the engine's own.
        if (thread && thread->joinable() && thread->get_id() != boost::this_thread::get_id()) {
            thread->join();
        }
    }
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    // Cleared only after the joins, so the tables keep the tasks while their threads may still be
    // running.
    _map_predefine_task.clear();
    _default_task.reset();
    _set_retry_task.clear();
}

boost::shared_ptr<HttpCurlTask> HttpEngine::create_task() {
    HttpCurlEasyCallback callback;
    init_curl_easy_callback(callback);
    return boost::shared_ptr<HttpCurlTask>(new HttpCurlTask(callback));
}

BrowserCode HttpEngine::init_curl_easy_callback(HttpCurlEasyCallback& callback) {
    // Each hook holds a shared pointer to the engine, so a task keeps its engine alive. The cycle
    // between engine and tasks is broken when uninitialize clears the task tables.
    boost::shared_ptr<HttpEngine> self = shared_from_this();
    using namespace boost::placeholders;
    callback.on_connecting = boost::bind(&HttpEngine::on_connecting, self, _1);
    callback.on_header_arrived = boost::bind(&HttpEngine::on_header_arrived, self, _1, _2, _3);
    callback.on_redirected = boost::bind(&HttpEngine::on_redirected, self, _1, _2);
    callback.on_http_task_complete = boost::bind(&HttpEngine::on_http_task_complete, self, _1, _2, _3, _4, _5, _6);
    callback.alloc = boost::bind(&HttpEngine::alloc, self, _1, _2);
    callback.unalloc = boost::bind(&HttpEngine::unalloc, self, _1);
    callback.get_debug_level = boost::bind(&HttpEngine::get_debug_level, self);
    callback.on_set_cookie_arrived = boost::bind(&HttpEngine::on_set_cookie_arrived, self, _1, _2);
    callback.on_http_task_sub_chunked = boost::bind(&HttpEngine::on_http_task_sub_chunked, self, _1, _2);
    return BROWSER_CODE_SUCCESS;
}

// ---- Requests -------------------------------------------------------------

BrowserCode HttpEngine::make_request(
    const std::string& url, const std::string& cookie, bool is_recv, const HttpTaskCallback& callback, int* id,
    const boost::function<boost::shared_ptr<AddTransTaskCmd>(int id, const std::string& cookie)>& build) {
    // The common path of all request kinds; they differ only in `build`, which makes the command
    // once the id and the joined cookie are known. The task is looked up first, so a URL that is
    // neither http nor https fails before an id is used up.
    boost::shared_ptr<HttpCurlTask> task = get_curl_task(url);
    LVX_CHECK_RETURN(task, BROWSER_CODE_FAILED);
    ensure_timers();
    std::string joined;
    // Cached cookies are an addition only: if joining fails, the request goes out with the
    // caller's own cookie.
    if (add_setcookie_to_cookie(url, cookie, joined) != BROWSER_CODE_SUCCESS) {
        joined = cookie;
    }
    int new_id = 0;
    {
        // Allocation and entry are one step, so two callers never share an id.
        boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
        new_id = alloc_cookie();
        boost::shared_ptr<AddTransTaskCmd> cmd = build(new_id, joined);
        LVX_CHECK_RETURN(cmd, BROWSER_CODE_CREATE_FAILED);
        // Must be set before the command reaches the task. It tells the task whether the caller
        // has a header callback at all.
        cmd->_notify_headers = !callback.header_arrived.empty();
        *id = new_id;
        add_trans_item(new_id, is_recv, callback, task, cmd);
    }
    // *id is already written here, so a callback that runs on the network queue before this call
    // returns finds the caller's id filled in. If another thread cancelled the request in between,
    // the entry is gone and this returns a failure.
    return start_request(new_id);
}

namespace {
boost::shared_ptr<AddTransTaskCmd> build_download_to_memory(const std::string& url,
                                                            const std::vector<std::string>& headers, int id,
                                                            const std::string& cookie) {
    return boost::shared_ptr<AddTransTaskCmd>(new AddTransTaskDownloadToMemoryCmd(id, url, cookie, headers));
}

boost::shared_ptr<AddTransTaskCmd> build_upload_memory(const std::string& url, const std::vector<std::string>& headers,
                                                       bool sub_chunked, const boost::shared_ptr<HttpMemoryBlock>& body,
                                                       int id, const std::string& cookie) {
    return boost::shared_ptr<AddTransTaskCmd>(
        new AddTransTaskUploadMemoryCmd(id, url, cookie, headers, sub_chunked, body));
}

boost::shared_ptr<AddTransTaskCmd> build_download_to_file(const std::string& url,
                                                          const std::vector<std::string>& headers, int64_t offset,
                                                          const std::string& path, bool keep, int id,
                                                          const std::string& cookie) {
    return boost::shared_ptr<AddTransTaskCmd>(
        new AddTransTaskDownloadToFileCmd(id, url, cookie, headers, offset, path, keep));
}

// The callback travels inside the command as well as in the request's entry, because this command
// gets its upload data from the caller during the transfer.
boost::shared_ptr<AddTransTaskCmd> build_async_upload(const std::string& url, const std::vector<std::string>& headers,
                                                      int64_t length, int connect_timeout, int timeout,
                                                      const HttpTaskCallback& callback, int id,
                                                      const std::string& cookie) {
    return boost::shared_ptr<AddTransTaskCmd>(new AddTransTaskUploadFormFromCallbackCmd(
        id, url, cookie, headers, length, connect_timeout, timeout, callback));
}
}  // namespace

BrowserCode HttpEngine::download_to_memory(const std::string& url, const std::string& cookie,
                                           const std::vector<std::string>& headers, const HttpTaskCallback& callback,
                                           int* id) {
    LVX_CHECK_RETURN(!url.empty() && id != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    return make_request(url, cookie, true, callback, id,
                        boost::bind(&build_download_to_memory, url, headers, boost::placeholders::_1,
                                    boost::placeholders::_2));
}

BrowserCode HttpEngine::upload_memory(const std::string& url, const std::string& body, const std::string& cookie,
                                      const std::vector<std::string>& headers, const HttpTaskCallback& callback,
                                      int* id) {
    return upload_memory_chunked_mode(url, body, cookie, headers, callback, false, id);
}

BrowserCode HttpEngine::upload_memory_chunked_mode(const std::string& url, const std::string& body,
                                                   const std::string& cookie, const std::vector<std::string>& headers,
                                                   const HttpTaskCallback& callback, bool sub_chunked, int* id) {
    LVX_CHECK_RETURN(!url.empty() && id != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    boost::shared_ptr<HttpMemoryBlock> block;
    // An empty body gets no block and goes out as an empty POST; a body that
    // cannot be copied is refused, never sent as an empty one.
    if (!body.empty()) {
        // The body is copied into a pool block here, on the caller's thread, so the caller's
        // string need not outlive this call.
        BrowserCode copied = transform_string_to_http_memory_block(body, block);
        if (copied != BROWSER_CODE_SUCCESS) {
            internal_log(LOG_CLASS_ERROR, "HttpEngine::upload_memory_chunked_mode body of %u bytes not copied (%d)",
                         static_cast<unsigned>(body.size()), static_cast<int>(copied));
            return copied;
        }
    }
    return make_request(url, cookie, false, callback, id,
                        boost::bind(&build_upload_memory, url, headers, sub_chunked, block, boost::placeholders::_1,
                                    boost::placeholders::_2));
}

BrowserCode HttpEngine::download_to_file(const std::string& url, int64_t offset, const std::string& cookie,
                                         const std::vector<std::string>& headers, const std::string& path,
                                         bool keep_on_failure, const HttpTaskCallback& callback, int* id) {
    LVX_CHECK_RETURN(!url.empty() && id != nullptr && !path.empty() && offset >= 0, BROWSER_CODE_INVALID_ARGUMENT);
    return make_request(url, cookie, false, callback, id,
                        boost::bind(&build_download_to_file, url, headers, offset, path, keep_on_failure,
                                    boost::placeholders::_1, boost::placeholders::_2));
}

BrowserCode HttpEngine::async_upload(const std::string& url, int64_t length, const std::string& cookie,
                                     const std::vector<std::string>& headers, int connect_timeout, int timeout,
                                     const HttpTaskCallback& callback, int* id) {
    // Unlike the other request methods, a bad argument gives BROWSER_CODE_FAILED here. A length of
    // 0 is allowed.
    LVX_CHECK_RETURN(!url.empty() && length >= 0 && id != nullptr, BROWSER_CODE_FAILED);
    return make_request(url, cookie, false, callback, id,
                        boost::bind(&build_async_upload, url, headers, length, connect_timeout, timeout, callback,
                                    boost::placeholders::_1, boost::placeholders::_2));
}

// Hashes "host:port" byte by byte into the key of the predefined-task table. For a first byte 'a'
// the step is 5381 * 33 = 177573, then XOR 97 gives 177604. predefine and get_curl_task must build
// the key the same way, or a predefined task would not be found. The buffer holds 511 characters
// of text; snprintf cuts off the rest.
uint64_t HttpEngine::get_hash_code(const std::string& host, int port) {
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%s:%u", host.c_str(), static_cast<unsigned>(port));
    uint64_t h = 5381;
    for (const char* p = buffer; *p != '\0'; ++p) {
        h = (h * 33) ^ static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
    }
    return h;
}

// Chooses the task that will carry the request: the one predefined for this host and port, or the
// default task that other hosts share. The result is null for another scheme, and also when no
// default task exists, as before initialize or after uninitialize.
boost::shared_ptr<HttpCurlTask> HttpEngine::get_curl_task(const std::string& url) {
    UrlParser parser;
    parser.parse(url);
    LVX_CHECK_RETURN(parser.get_protocol() == "http" || parser.get_protocol() == "https",
                     boost::shared_ptr<HttpCurlTask>());
    const uint64_t key = get_hash_code(parser.get_host(), parser.get_port());
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    std::map<uint64_t, boost::shared_ptr<HttpCurlTask> >::const_iterator it = _map_predefine_task.find(key);
    return it != _map_predefine_task.end() ? it->second : _default_task;
}

// Ids are reused after a wrap, so the loop steps past ids still in the table and past -1, which is
// never handed out. From 2147483647 the next id is -2147483648, so callers must not take a
// negative id for an error. The caller must keep _trans_item_mutex until the entry is inserted, or
// another thread could be given the same id.
int HttpEngine::alloc_cookie() {
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    // The counter wraps; unsigned arithmetic keeps the wrap defined.
    _last_cookie = static_cast<int32_t>(static_cast<uint32_t>(_last_cookie) + 1u);
    while (_last_cookie == -1 || _map_trans_item.count(_last_cookie) != 0) {
        LVX_ASSERT_FAIL();
        _last_cookie = static_cast<int32_t>(static_cast<uint32_t>(_last_cookie) + 1u);
    }
    return _last_cookie;
}

// Uses insert, so an entry already stored under the id would stay as it is; alloc_cookie makes
// sure there is none.
BrowserCode HttpEngine::add_trans_item(int id, bool is_recv, const HttpTaskCallback& callback,
                                       const boost::shared_ptr<HttpCurlTask>& task,
                                       const boost::shared_ptr<AddTransTaskCmd>& cmd) {
    HttpTaskItem item;
    item.is_recv = is_recv;
    item.state = TRANS_ADDED;
    item.callback = callback;
    item.task = task;
    item.cmd = cmd;
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    _map_trans_item.insert(std::make_pair(id, item));
    return BROWSER_CODE_SUCCESS;
}

// Hands out a copy, so callers can run callbacks and talk to the task without the table lock. The
// copied state may be out of date once the lock is released, while the task and command pointers
// still refer to the shared objects.
BrowserCode HttpEngine::get_trans_item(int id, HttpTaskItem& item) {
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    std::map<int, HttpTaskItem>::const_iterator it = _map_trans_item.find(id);
    if (it == _map_trans_item.end()) {
        return BROWSER_CODE_FAILED;
    }
    item = it->second;
    return BROWSER_CODE_SUCCESS;
}

// Moves an entry along ADDED, STARTED, TRANSFERRING, FINISHED. Asking for the state it already has
// is a failure. FINISHED is not kept as a state: the entry is erased under the same lock.
BrowserCode HttpEngine::change_trans_item_state(int id, TransState state) {
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    std::map<int, HttpTaskItem>::iterator it = _map_trans_item.find(id);
    LVX_CHECK_RETURN(it != _map_trans_item.end() && it->second.state != state, BROWSER_CODE_FAILED);
    it->second.state = state;
    if (state == TRANS_FINISHED) {
        _map_trans_item.erase(it);
    }
    // Only these two changes alter how many transfers share the total caps. The check comes after
    // the erase, so a finished transfer no longer counts.
    if (state == TRANS_TRANSFERRING || state == TRANS_FINISHED) {
        check_speed_limit();
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::start_request(int id) {
    // Held across the whole start, so cancel_request sees the request either as ADDED and erases
    // it, or as started with its command already given to the task.
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    change_trans_item_state(id, TRANS_STARTED);
    // The entry travels with the transfer, so concurrent requests to other
    // hosts never swap it. A look-up started from here re-enters the engine
    // on this thread: the table lock is recursive for that.
    if (_http_dns && item.cmd) {
        std::string entry;
        if (_http_dns->get_enable_http_dns()) {
            _http_dns->get_ip_by_http_dns(item.cmd->get_url(), entry);
        } else {
            // Asked even while the feature is off, since libcurl would otherwise go on using an
            // address pinned earlier for this host.
            _http_dns->get_unpin_entry(item.cmd->get_url(), entry);
        }
        // item is a copy, but item.cmd points to the shared command, so the entry reaches the
        // transfer. It must be set before add_cmd_to_task, after which the task's thread may read
        // the command.
        if (!entry.empty()) {
            item.cmd->_resolve_entry = entry;
        }
    }
    add_cmd_to_task(item.cmd, item.task);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::cancel_request(int id) {
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(item.task, BROWSER_CODE_FAILED);
    // The request has not been handed to a task yet, so dropping the entry is enough; no callback
    // runs, and the pending start_request fails. In later states the task owns the transfer, so it
    // is told to remove it and the entry is left in place here.
    if (item.state == TRANS_ADDED) {
        change_trans_item_state(id, TRANS_FINISHED);
        return BROWSER_CODE_SUCCESS;
    }
    add_cmd_to_task(boost::shared_ptr<HttpCurlCmd>(new RemoveTransTaskCmd(id)), item.task);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::get_response_header(int id, const std::string& name, std::string& value) {
    LVX_CHECK_RETURN(!name.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    // Needs the request's entry, so it works until on_notify_http_task_complete has erased it.
    // That includes calls made from inside the complete callback.
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(item.task, BROWSER_CODE_FAILED);
    return item.task->get_response_header(id, name, value);
}

BrowserCode HttpEngine::get_curl_info(int id, int info, std::string& value) {
    HttpTaskItem item;
    if (get_trans_item(id, item) != BROWSER_CODE_SUCCESS || !item.task) {
        return BROWSER_CODE_FAILED;
    }
    return item.task->get_curl_info(id, info, value);
}

BrowserCode HttpEngine::sub_chunked_resume(int id) {
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(item.task, BROWSER_CODE_FAILED);
    add_cmd_to_task(boost::shared_ptr<HttpCurlCmd>(new SubChunkedResumeCmd(id)), item.task);
    return BROWSER_CODE_SUCCESS;
}

// Gives one host and port a task of its own, so its requests do not share the default task.
// Repeating the call for the same pair succeeds and changes nothing.
BrowserCode HttpEngine::predefine(const std::string& host, int port) {
    LVX_CHECK_RETURN(!host.empty() && port > 0, BROWSER_CODE_INVALID_ARGUMENT);
    const uint64_t key = get_hash_code(host, port);
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        if (_map_predefine_task.count(key) != 0) {
            return BROWSER_CODE_SUCCESS;
        }
    }
    boost::shared_ptr<HttpCurlTask> task = create_task();
    LVX_CHECK_RETURN(task, BROWSER_CODE_CREATE_FAILED);
    // Held until the task is entered, so that a setter either finds it in the
    // table or has already stored what it takes here.
    boost::recursive_mutex::scoped_lock settings(_settings_mutex);
    // A new task knows none of the engine's settings, so the current channel caps, time-outs and
    // proxy are given to it before any request can find it in the table.
    add_cmd_to_task(boost::shared_ptr<HttpCurlCmd>(new RecvSpeedLimitCmd(_channel_recv_speed)), task);
    add_cmd_to_task(boost::shared_ptr<HttpCurlCmd>(new SendSpeedLimitCmd(_channel_send_speed)), task);
    set_operation_timeout(task);
    set_proxy(task);
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    // The first look-up was made under a lock since released, so two callers may both have built a
    // task for this key. insert keeps the first, and the other caller gets a failure.
    LVX_CHECK_RETURN(_map_predefine_task.insert(std::make_pair(key, task)).second, BROWSER_CODE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

// ---- Speed caps, time-outs and the proxy -------------------------------------

namespace {
int64_t non_negative(int64_t value) { return value < 0 ? 0 : value; }
int non_negative(int value) { return value < 0 ? 0 : value; }
}  // namespace

BrowserCode HttpEngine::set_total_send_speed(int64_t speed) { return set_total_speed(false, speed); }

BrowserCode HttpEngine::set_total_recv_speed(int64_t speed) { return set_total_speed(true, speed); }

BrowserCode HttpEngine::set_total_speed(bool recv, int64_t speed) {
    // check_speed_limit below takes these two locks in the same order. Taking _settings_mutex
    // first could deadlock with a thread that is changing a request's state.
    boost::recursive_mutex::scoped_lock table(_trans_item_mutex);
    boost::recursive_mutex::scoped_lock settings(_settings_mutex);
    (recv ? _total_recv_speed : _total_send_speed) = non_negative(speed);
    // Works out the new channel share from the total just stored. The send below then passes the
    // share to every task again, whether or not it changed.
    check_speed_limit();
    return send_speed_to_tasks(recv, recv ? _channel_recv_speed : _channel_send_speed);
}

BrowserCode HttpEngine::send_speed_to_tasks(bool recv, int64_t speed) {
    for (const boost::shared_ptr<HttpCurlTask>& task : all_tasks()) {
        if (!task) {
            LVX_ASSERT_FAIL();
            continue;
        }
        // Each task gets a command object of its own. The casts give both branches of the
        // conditional the same pointer type.
        boost::shared_ptr<HttpCurlCmd> cmd(recv ? static_cast<HttpCurlCmd*>(new RecvSpeedLimitCmd(speed))
                                                : static_cast<HttpCurlCmd*>(new SendSpeedLimitCmd(speed)));
        add_cmd_to_task(cmd, task);
    }
    return BROWSER_CODE_SUCCESS;
}

namespace {
// Reads under the lock because the setters and check_speed_limit write these fields from other
// threads.
BrowserCode copy_speed(boost::recursive_mutex& mutex, const int64_t& field, int64_t* out) {
    LVX_CHECK_RETURN(out != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(mutex);
    *out = field;
    return BROWSER_CODE_SUCCESS;
}
}  // namespace

BrowserCode HttpEngine::get_total_send_speed(int64_t* speed) {
    return copy_speed(_settings_mutex, _total_send_speed, speed);
}

// The channel value is no setting of the caller's: it is the share per transfer that
// check_speed_limit last derived from the total.
BrowserCode HttpEngine::get_channel_send_speed(int64_t* speed) {
    return copy_speed(_settings_mutex, _channel_send_speed, speed);
}

BrowserCode HttpEngine::get_total_recv_speed(int64_t* speed) {
    return copy_speed(_settings_mutex, _total_recv_speed, speed);
}

BrowserCode HttpEngine::get_channel_recv_speed(int64_t* speed) {
    return copy_speed(_settings_mutex, _channel_recv_speed, speed);
}

BrowserCode HttpEngine::set_timeout(int connect_timeout, int timeout, int idle_timeout_ms) {
    // Held through the loop, so predefine cannot build a task with the old values and enter it
    // after the loop has passed. Negative values are stored as 0.
    boost::recursive_mutex::scoped_lock lock(_settings_mutex);
    _connect_timeout = non_negative(connect_timeout);
    _timeout = non_negative(timeout);
    _idle_timeout = non_negative(idle_timeout_ms);
    for (const boost::shared_ptr<HttpCurlTask>& task : all_tasks()) {
        if (task) {
            set_operation_timeout(task);
        } else {
            LVX_ASSERT_FAIL();
        }
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::set_operation_timeout(const boost::shared_ptr<HttpCurlTask>& task) {
    LVX_CHECK_RETURN(task, BROWSER_CODE_INVALID_ARGUMENT);
    // Reads the three values under one lock, so a task gets a matching set and never a mix of two
    // set_timeout calls.
    boost::recursive_mutex::scoped_lock lock(_settings_mutex);
    return task->set_opration_timeout(_connect_timeout, _timeout, _idle_timeout);
}

BrowserCode HttpEngine::set_channel_timeout(int id, int seconds) {
    LVX_CHECK_RETURN(seconds >= 1, BROWSER_CODE_INVALID_ARGUMENT);
    HttpTaskItem item;
    BrowserCode ret = get_trans_item(id, item);
    LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS, ret);
    if (item.state == TRANS_FINISHED) {
        return BROWSER_CODE_FAILED;
    }
    LVX_CHECK_RETURN(item.task, BROWSER_CODE_FAILED);
    // The new limit goes to the task as a command, in line with its other commands, and concerns
    // this one transfer. The engine-wide time-outs stay as they are.
    add_cmd_to_task(boost::shared_ptr<HttpCurlCmd>(new ChannelSetTimeoutTaskCmd(id, seconds)), item.task);
    return BROWSER_CODE_SUCCESS;
}

namespace {
// What each kind needs: nothing at all for none; a host and a port for the
// others; SOCKS4 carries no credentials.
bool valid_proxy(int type, const std::string& host, int port, const std::string& user,
                 const std::string& password) {
    // Switching the proxy off requires all fields to be empty, so a call that names a host but
    // leaves the type at none is refused. An unknown type is refused too.
    switch (type) {
        case NETWORK_PROXY_NONE:
            return port == 0 && host.empty() && user.empty() && password.empty();
        case NETWORK_PROXY_SOCKS4:
            return user.empty() && password.empty() && port >= 1 && !host.empty();
        case NETWORK_PROXY_HTTP:
        case NETWORK_PROXY_SOCKS5:
            return port >= 1 && !host.empty();
        default:
            return false;
    }
}
}  // namespace

BrowserCode HttpEngine::set_proxy(int type, const std::string& host, int port, const std::string& user,
                                  const std::string& password) {
    // Checked before anything is stored, so a refused call leaves the current proxy in force.
    LVX_CHECK_RETURN(valid_proxy(type, host, port, user, password), BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(_settings_mutex);
    _proxy_type = type;
    _proxy_host = host;
    _proxy_port = port;
    _proxy_user = user;
    _proxy_password = password;
    std::vector<boost::shared_ptr<HttpCurlTask> > tasks = all_tasks();
    // The default task first, then the predefined ones.
    std::rotate(tasks.begin(), tasks.end() - 1, tasks.end());
    LVX_CHECK_RETURN(tasks.front(), BROWSER_CODE_INVALID_ARGUMENT);
    for (const boost::shared_ptr<HttpCurlTask>& task : tasks) {
        BrowserCode ret = set_proxy(task);
        // Stops at the first task that refuses. Tasks before it already have the new proxy, and so
        // do the stored fields, from which later predefined tasks are set up.
        LVX_CHECK_RETURN(ret == BROWSER_CODE_SUCCESS, ret);
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::set_proxy(const boost::shared_ptr<HttpCurlTask>& task) {
    LVX_CHECK_RETURN(task, BROWSER_CODE_INVALID_ARGUMENT);
    boost::recursive_mutex::scoped_lock lock(_settings_mutex);
    return task->set_proxy(_proxy_type, _proxy_host, _proxy_port, _proxy_user, _proxy_password);
}

BrowserCode HttpEngine::get_proxy(int& type, std::string& host, int& port, std::string& user,
                                  std::string& password) {
    boost::recursive_mutex::scoped_lock lock(_settings_mutex);
    type = _proxy_type;
    host = _proxy_host;
    port = _proxy_port;
    user = _proxy_user;
    password = _proxy_password;
    return BROWSER_CODE_SUCCESS;
}

// ---- Hooks on the task threads ---------------------------------------------

void HttpEngine::stop_notifying() { _notifications_stopped = true; }

BrowserCode HttpEngine::on_connecting(int id) {
    // Once notifications are stopped, the hooks still report success to the task but post nothing.
    // The bound shared pointer keeps the engine alive until a posted call has run.
    if (_notifications_stopped) {
        return BROWSER_CODE_SUCCESS;
    }
    messageloop::post_network_task(boost::bind(&HttpEngine::on_notify_connecting, shared_from_this(), id));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_header_arrived(int id, int http_code, std::map<std::string, std::string>& headers) {
    if (_notifications_stopped) {
        return BROWSER_CODE_SUCCESS;
    }
    // bind stores its own copy of the headers. The reference belongs to the task's thread and may
    // be gone by the time the network queue runs the call.
    messageloop::post_network_task(
        boost::bind(&HttpEngine::on_notify_header_arrived, shared_from_this(), id, http_code, headers));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_redirected(int id, std::string url) {
    if (_notifications_stopped) {
        return BROWSER_CODE_SUCCESS;
    }
    messageloop::post_network_task(boost::bind(&HttpEngine::on_notify_redirected, shared_from_this(), id, url));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_http_task_complete(int id, HttpTaskResult result, int http_code, int curl_code,
                                              int local_error, boost::shared_ptr<HttpMemoryBlock> body) {
    if (_notifications_stopped) {
        return BROWSER_CODE_SUCCESS;
    }
    // The body travels as a shared pointer, so it is not copied here; the posted call holds it
    // until it has run.
    messageloop::post_network_task(boost::bind(&HttpEngine::on_notify_http_task_complete, shared_from_this(), id,
                                               result, http_code, curl_code, local_error, body));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_http_task_sub_chunked(int id, boost::shared_ptr<HttpMemoryBlock>& chunk) {
    if (_notifications_stopped) {
        return BROWSER_CODE_SUCCESS;
    }
    messageloop::post_network_task(
        boost::bind(&HttpEngine::on_notify_http_task_sub_chunked, shared_from_this(), id, chunk));
    return BROWSER_CODE_SUCCESS;
}

// ---- Network queue ----------------------------------------------------------

namespace {
// A caller callback never takes the network queue down with it.
template <typename Call>
void call_caller(const char* where, Call call) {
    try {
        call();
    } catch (const std::bad_alloc& e) {
        internal_log(LOG_CLASS_ERROR, "%s exception %s", where, e.what());
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "%s exception %s", where, e.what());
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "%s unknow error", where);
    }
}
}  // namespace

BrowserCode HttpEngine::on_notify_connecting(int id) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    HttpTaskItem item;
    // Accepts only the first connecting event: the state leaves STARTED below, so a second one for
    // the same id is turned away.
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS && item.state == TRANS_STARTED,
                     BROWSER_CODE_FAILED);
    if (item.callback.connecting) {
        call_caller("HttpEngine::on_notify_connecting", [&] { item.callback.connecting(id); });
    }
    // Done even if the callback threw, as call_caller catches that. From here on header, redirect
    // and chunk events are accepted, and the transfer counts towards the speed shares.
    change_trans_item_state(id, TRANS_TRANSFERRING);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_notify_header_arrived(int id, int http_code, std::map<std::string, std::string> headers) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    HttpTaskItem item;
    // Events queued before a completion or a cancel find their entry gone or in another state and
    // are dropped here, so the caller hears nothing after the end.
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS && item.state == TRANS_TRANSFERRING,
                     BROWSER_CODE_FAILED);
    if (item.callback.header_arrived) {
        call_caller("HttpEngine::on_notify_header_arrived",
                    [&] { item.callback.header_arrived(id, http_code, headers); });
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_notify_redirected(int id, std::string url) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    LVX_CHECK_RETURN(!url.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS && item.state == TRANS_TRANSFERRING,
                     BROWSER_CODE_FAILED);
    if (item.callback.redirected) {
        call_caller("HttpEngine::on_notify_redirected", [&] { item.callback.redirected(id, url); });
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_notify_http_task_sub_chunked(int id, boost::shared_ptr<HttpMemoryBlock> chunk) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    if (!chunk) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS && item.state == TRANS_TRANSFERRING &&
                         item.task && item.cmd,
                     BROWSER_CODE_FAILED);
    if (item.callback.sub_chunked) {
        call_caller("HttpEngine::on_notify_http_task_sub_chunked", [&] {
            std::string text;
            transform_http_memory_block_to_string(chunk, text);
            item.callback.sub_chunked(id, text);
        });
    }
    // The text was copied for the caller, so the block itself is no longer needed. It is given
    // back even when there is no chunk callback or the callback threw.
    give_back_later(chunk);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_notify_http_task_complete(int id, HttpTaskResult result, int http_code, int curl_code,
                                                     int local_error, boost::shared_ptr<HttpMemoryBlock> body) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    HttpTaskItem item;
    LVX_CHECK_RETURN(get_trans_item(id, item) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    // STARTED is accepted as well, since a transfer can fail before it ever reports connecting. A
    // second completion finds no entry and ends at the check above.
    LVX_CHECK_RETURN(item.state == TRANS_STARTED || item.state == TRANS_TRANSFERRING, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(item.task && item.cmd, BROWSER_CODE_FAILED);
    std::map<std::string, HttpCompleteObserver> observers;
    {
        boost::recursive_mutex::scoped_lock lock(_http_complete_mutex);
        // Copied so that observers run without the lock and may register or unregister from
        // inside. An observer unregistered after this point is still called once more from the
        // copy.
        observers = _map_http_complete;
    }
    const std::string url = item.cmd->get_url();
    for (const auto& observer : observers) {
        call_caller("HttpEngine::on_notify_http_task_complete observer",
                    [&] { observer.second(http_code, curl_code, url); });
    }
    if (item.callback.complete) {
        call_caller("HttpEngine::on_notify_http_task_complete", [&] {
            std::string text;
            if (body) {
                unsigned size = 0;
                // transform_http_memory_block_to_string refuses a block of size 0, so an empty
                // body skips it and the caller gets an empty text.
                if (body->get_size(&size) == 0 && size > 0) {
                    transform_http_memory_block_to_string(body, text);
                }
            }
            item.callback.complete(id, result, http_code, curl_code, local_error, text);
        });
    }
    // The order matters: the caller's complete callback has already run, so it could still use the
    // id for headers and curl info. Only now is the task told that the transfer's handle is idle,
    // and the entry is erased after that.
    item.task->idle_curl_easy(id);
    change_trans_item_state(id, TRANS_FINISHED);
    give_back_later(body);
    return BROWSER_CODE_SUCCESS;
}

// The pool takes a block back only once nobody else holds it, and the posted
// call that carried it holds it until it returns: the block goes back in a
// task of its own, or it would count against its class until the next sweep.
void HttpEngine::give_back_later(const boost::shared_ptr<HttpMemoryBlock>& block) {
    unsigned capacity = 0;
    if (!block || block->get_capacity(&capacity) != 0 || capacity == 0) {
        return;
    }
    // Only the capacity is bound. Binding the block would make the new task one more holder and
    // defeat the purpose of the extra step.
    messageloop::post_network_task(boost::bind(&HttpEngine::unalloc, shared_from_this(), capacity));
}

// ---- Set-Cookie cache and completion observers -------------------------------

BrowserCode HttpEngine::on_set_cookie_arrived(const std::string& host, const std::string& set_cookie) {
    // Not posted like the other hooks: the cookie is stored on the calling thread at once, so a
    // request made right afterwards can already carry it.
    _map_set_cookie.store(host, set_cookie);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::add_setcookie_to_cookie(const std::string& url, const std::string& cookie, std::string& out) {
    try {
        // Builds into a local text and swaps at the end, so `out` is untouched on failure. With
        // cookie a=1 and cached pieces b=2 and c=3, the result is the three in that order with
        // HTTPENGINE_COOKIE_SEPERATOR between them.
        std::string joined(cookie);
        for (const std::string& piece : _map_set_cookie.cookies_for(SetCookieCache::host_of(url))) {
            joined += HTTPENGINE_COOKIE_SEPERATOR;
            joined += piece;
        }
        out.swap(joined);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpEngine::add_setcookie_to_cookie exception %s", e.what());
        return BROWSER_CODE_FAILED;
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "HttpEngine::add_setcookie_to_cookie unknow error");
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::get_cache_cookie(const std::string& host, const std::string& name, std::string& value) {
    LVX_CHECK_RETURN(_map_set_cookie.find(host, name, value), BROWSER_CODE_FAILED);
    return BROWSER_CODE_SUCCESS;
}

void HttpEngine::http_complete_register(const std::string& name, const HttpCompleteObserver& observer) {
    boost::recursive_mutex::scoped_lock lock(_http_complete_mutex);
    // insert does not replace: a second observer under a name already in use is ignored until the
    // first is unregistered.
    _map_http_complete.insert(std::make_pair(name, observer));
}

void HttpEngine::http_complete_unregister(const std::string& name) {
    boost::recursive_mutex::scoped_lock lock(_http_complete_mutex);
    _map_http_complete.erase(name);
}

SetCookieCache& HttpEngine::set_cookie_cache_for_testing() { return _map_set_cookie; }

boost::shared_ptr<HttpDns> HttpEngine::http_dns_for_testing() { return _http_dns; }

// ---- Speed caps ---------------------------------------------------------------

BrowserCode HttpEngine::check_speed_limit() {
    // Splits each total cap evenly among the transfers now running in that direction and sends the
    // share to the tasks when it changes. It runs on every change of the totals and whenever a
    // transfer begins or ends.
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    boost::recursive_mutex::scoped_lock settings(_settings_mutex);
    // The channel caps are tested too: after the totals go back to 0 the tasks may still hold an
    // old share, and the code below must then send them 0.
    if (_total_recv_speed < 1 && _total_send_speed < 1 && _channel_recv_speed == 0 && _channel_send_speed == 0) {
        // No caps to share out: every channel cap stays 0.
        return BROWSER_CODE_SUCCESS;
    }
    int64_t recv_count = 0;
    int64_t send_count = 0;
    for (const auto& entry : _map_trans_item) {
        if (entry.second.state == TRANS_TRANSFERRING) {
            ++(entry.second.is_recv ? recv_count : send_count);
        }
    }
    // A total of 1000 over three transfers gives 333 each. A total of 2 over five would divide to
    // 0, which stands for no cap, so the share is raised to 1. With no transfers running the
    // divisor is 1, and the next transfer starts with the whole total.
    const int64_t recv = _total_recv_speed < 1 ? 0 : std::max<int64_t>(1, _total_recv_speed / std::max<int64_t>(1, recv_count));
    const int64_t send = _total_send_speed < 1 ? 0 : std::max<int64_t>(1, _total_send_speed / std::max<int64_t>(1, send_count));
    // Every task hears a change, not only those running transfers now: a task
    // idle at this moment would otherwise keep an old cap for its next ones.
    if (recv != _channel_recv_speed) {
        send_speed_to_tasks(true, recv);
        _channel_recv_speed = recv;
    }
    if (send != _channel_send_speed) {
        send_speed_to_tasks(false, send);
        _channel_send_speed = send;
    }
    return BROWSER_CODE_SUCCESS;
}

// ---- Tasks and threads ----------------------------------------------------------

BrowserCode HttpEngine::add_cmd_to_task(const boost::shared_ptr<HttpCurlCmd>& cmd,
                                        const boost::shared_ptr<HttpCurlTask>& task) {
    LVX_CHECK_RETURN(cmd && task, BROWSER_CODE_INVALID_ARGUMENT);
    // Queued before the thread check, so a thread started by that check finds the command waiting.
    task->add_cmd(cmd);
    if (check_curl_task_run(task) != BROWSER_CODE_SUCCESS) {
        // If no thread can be started, the command stays with the task, and the timer tries the
        // start again. The caller is therefore told success, and the request is only delayed.
        add_retry_curl_task(task);
    }
    return BROWSER_CODE_SUCCESS;
}

void HttpEngine::reap_finished_threads() {
    std::vector<boost::shared_ptr<boost::thread> > finished;
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        // Taken out under the lock but joined after its release. A thread lists itself here while
        // it still holds _thread_mutex, so a join under the lock could wait for a thread that
        // cannot finish.
        finished.swap(_finished_threads);
    }
    for (const boost::shared_ptr<boost::thread>& thread : finished) {
        if (thread && thread->joinable()) {
            thread->join();
        }
    }
}

BrowserCode HttpEngine::check_curl_task_run(const boost::shared_ptr<HttpCurlTask>& task) {
    LVX_CHECK_RETURN(task, BROWSER_CODE_INVALID_ARGUMENT);
    reap_finished_threads();
    // A task whose thread already serves it needs nothing more; this is the usual way out.
    if (!task->is_need_startup()) {
        return BROWSER_CODE_SUCCESS;
    }
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    // With three threads listed a fourth may start; with four the call fails, and callers put the
    // task in the retry set. A thread leaves the list at the end of work(), not when it is joined.
    if (_vec_thread.size() >= static_cast<size_t>(kMaxTaskThreads)) {
        internal_log(LOG_CLASS_ERROR, "HttpEngine::check_curl_task_run thread exceed limit %d", static_cast<int>(_vec_thread.size()));
        return BROWSER_CODE_FAILED;
    }
    try {
        // Created and listed under one hold of the lock. A thread whose task ends at once must
        // wait for _thread_mutex in work(), so it is sure to find itself in _vec_thread.
        boost::shared_ptr<boost::thread> thread(new boost::thread(boost::bind(&HttpEngine::work, shared_from_this(), task)));
        _vec_thread.push_back(thread);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "HttpEngine::check_curl_task_run thread exception %s", e.what());
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

int HttpEngine::work(boost::shared_ptr<HttpCurlTask> task) {
    if (task) {
        // An exception that left a thread's function would end the whole program, so everything is
        // caught and logged here.
        try {
            task->execute();
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "HttpEngine::work exception %s", e.what());
        } catch (...) {
            internal_log(LOG_CLASS_ERROR, "HttpEngine::work unknow error");
        }
    } else {
        LVX_ASSERT_FAIL();
    }
    // The thread cannot join itself: its object goes to the finished list, and
    // whoever next holds the lock joins it.
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    // During shut-down uninitialize has already taken the list away; the search then finds
    // nothing, and uninitialize joins the thread from its own copy.
    for (std::vector<boost::shared_ptr<boost::thread> >::iterator it = _vec_thread.begin(); it != _vec_thread.end();
         ++it) {
        if ((*it)->get_id() == boost::this_thread::get_id()) {
            _finished_threads.push_back(*it);
            _vec_thread.erase(it);
            break;
        }
    }
    return 0;
}

BrowserCode HttpEngine::add_retry_curl_task(const boost::shared_ptr<HttpCurlTask>& task) {
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        // A set, so a task that fails to start several times before the next tick is retried once.
        _set_retry_task.insert(task);
    }
    return start_check_retry_curl_task_timer();
}

BrowserCode HttpEngine::start_check_retry_curl_task_timer() {
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    LVX_CHECK_RETURN(_retry_curl_task_timer, BROWSER_CODE_NOT_INITIALIZED);
    // A wait under way is not restarted. If one start fails at 0 ms and another at 1500 ms, both
    // are retried at 2000 ms; without the flag, steady failures could push the tick back again and
    // again.
    if (_retry_timer_armed) {
        return BROWSER_CODE_SUCCESS;
    }
    _retry_timer_armed = true;
    return _retry_curl_task_timer->start(
        kRetryCurlTaskMs, false, boost::bind(&HttpEngine::on_check_retry_curl_task_timer, shared_from_this()));
}

BrowserCode HttpEngine::stop_check_retry_curl_task_timer() {
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    if (!_retry_curl_task_timer) {
        return BROWSER_CODE_NOT_INITIALIZED;
    }
    _retry_curl_task_timer->cancel();
    // Without this reset, the next failed start would take the timer for armed and never be
    // retried.
    _retry_timer_armed = false;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_check_retry_curl_task_timer() {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::worker);
    // The timer fires on the worker queue, but the retry belongs on the network queue, so this
    // step only passes it on.
    messageloop::post_network_task(
        boost::bind(&HttpEngine::check_retry_curl_task_timer_network_thread, shared_from_this()));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::check_retry_curl_task_timer_network_thread() {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    std::set<boost::shared_ptr<HttpCurlTask> > tasks;
    {
        boost::recursive_mutex::scoped_lock lock(_thread_mutex);
        // The set is emptied and the flag cleared before the loop. A task that fails again then
        // goes into the new set and arms the timer again, without changing the set being walked.
        tasks.swap(_set_retry_task);
        _retry_timer_armed = false;
    }
    for (const boost::shared_ptr<HttpCurlTask>& task : tasks) {
        if (check_curl_task_run(task) != BROWSER_CODE_SUCCESS) {
            add_retry_curl_task(task);
        }
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::start_check_free_resource_timer() {
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    LVX_CHECK_RETURN(_free_resource_timer, BROWSER_CODE_NOT_INITIALIZED);
    // The action holds a shared pointer to the engine, so a running sweep timer keeps the engine
    // alive until it is cancelled, as uninitialize does.
    _free_resource_timer->start(kFreeResourceMs, true,
                                boost::bind(&HttpEngine::on_check_free_resource_timer, shared_from_this()));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::stop_check_free_resource_timer() {
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    if (!_free_resource_timer) {
        return BROWSER_CODE_NOT_INITIALIZED;
    }
    _free_resource_timer->cancel();
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::on_check_free_resource_timer() {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::worker);
    messageloop::post_network_task(boost::bind(&HttpEngine::check_free_resource_network_thread, shared_from_this()));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::check_free_resource_network_thread() {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    // One sweep covers the pool, each task and the threads that have ended. Joining here matters
    // when no new request comes, since otherwise ended threads are joined only when a task next
    // needs checking.
    if (_memory_pool) {
        uint64_t freed = 0;
        uint64_t kept = 0;
        _memory_pool->free_unused(kFreeResourceMs, &freed, &kept);
    }
    for (const boost::shared_ptr<HttpCurlTask>& task : all_tasks()) {
        if (task) {
            task->garbage_collect(kFreeResourceMs);
        }
    }
    reap_finished_threads();
    start_check_free_resource_timer();
    // Counted after the start above, which arms a stopped timer. A running
    // one is re-armed on the worker queue once its action has returned, which
    // may be after this count moves.
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    ++_free_resource_sweeps;
    return BROWSER_CODE_SUCCESS;
}

// ---- Memory -----------------------------------------------------------------

BrowserCode HttpEngine::alloc(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block) {
    // The memory hook given to each task. Tasks exist before the pool does during initialize, so a
    // missing pool is reported as not initialized.
    LVX_CHECK_RETURN(size != 0, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(_memory_pool, BROWSER_CODE_NOT_INITIALIZED);
    return _memory_pool->alloc_with_retry(size, block);
}

// Takes a capacity and not a block, as give_back_later explains.
BrowserCode HttpEngine::unalloc(unsigned size) {
    LVX_CHECK_RETURN(size != 0, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(_memory_pool, BROWSER_CODE_NOT_INITIALIZED);
    return _memory_pool->unalloc(size);
}

int HttpEngine::get_debug_level() { return _debug_level; }

BrowserCode HttpEngine::transform_string_to_http_memory_block(const std::string& text,
                                                              boost::shared_ptr<HttpMemoryBlock>& block) {
    // Copies a request body into a pool block for the upload command. `block` is assigned only at
    // the very end, so a failed call leaves the caller's pointer as it was.
    LVX_CHECK_RETURN(_memory_pool, BROWSER_CODE_NOT_INITIALIZED);
    // The pool and the copy take 32-bit sizes. A larger text would be cut by the casts below, so
    // it is refused first.
    LVX_CHECK_RETURN(text.size() <= 0xffffffffu, BROWSER_CODE_INVALID_ARGUMENT);
    boost::shared_ptr<HttpMemoryBlock> out;
    LVX_CHECK_RETURN(_memory_pool->alloc(static_cast<unsigned>(text.size()), out) == BROWSER_CODE_SUCCESS && out,
                     BROWSER_CODE_CREATE_FAILED);
    char* begin = nullptr;
    unsigned capacity = 0;
    LVX_CHECK_RETURN(out->get_begin(&begin) == 0 && begin != nullptr && out->get_capacity(&capacity) == 0 &&
                         capacity >= text.size(),
                     BROWSER_CODE_FAILED);
    platform::memory_copy(begin, capacity, text.data(), static_cast<unsigned>(text.size()));
    // Marks where the data ends, as the capacity may exceed the text. For 5 bytes the mark is
    // begin + 5.
    out->set_last(begin + text.size());
    block = out;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode HttpEngine::transform_http_memory_block_to_string(const boost::shared_ptr<HttpMemoryBlock>& block,
                                                              std::string& text) {
    if (!block) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    LVX_CHECK_RETURN(_memory_pool, BROWSER_CODE_NOT_INITIALIZED);
    char* first = nullptr;
    unsigned size = 0;
    // An empty block counts as a bad argument, so callers that allow an empty body check the size
    // first. `text` is left unchanged then.
    LVX_CHECK_RETURN(block->get_first(&first) == 0 && first != nullptr && block->get_size(&size) == 0 && size > 0,
                     BROWSER_CODE_INVALID_ARGUMENT);
    try {
        text.assign(first, size);
    } catch (const std::exception&) {
        internal_log(LOG_CLASS_ERROR, "transform_http_memory_block_to_string failed len = %d ", static_cast<int>(size));
    }
    return BROWSER_CODE_SUCCESS;
}

// ---- Test views -----------------------------------------------------------------

size_t HttpEngine::trans_item_count_for_testing() {
    boost::recursive_mutex::scoped_lock lock(_trans_item_mutex);
    return _map_trans_item.size();
}

// Counts only threads still listed as running; those that have ended and wait to be joined are not
// included.
size_t HttpEngine::thread_count_for_testing() {
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    return _vec_thread.size();
}

uint64_t HttpEngine::free_resource_sweeps_for_testing() {
    boost::recursive_mutex::scoped_lock lock(_thread_mutex);
    return _free_resource_sweeps;
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
