#ifndef LUMIVEX_BASE_HTTP_HTTP_CURL_EASY_H
#define LUMIVEX_BASE_HTTP_HTTP_CURL_EASY_H

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/http/http_task_callback.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

class AddTransTaskCmd;
class HttpMemoryBlock;

// The engine functions every curl task and curl handle calls, on the task's
// thread. Filled by HttpEngine::init_curl_easy_callback.
struct HttpCurlEasyCallback {
    boost::function<BrowserCode(int id)> on_connecting;
    boost::function<BrowserCode(int id, int http_code, std::map<std::string, std::string>& headers)>
        on_header_arrived;
    boost::function<BrowserCode(int id, std::string url)> on_redirected;
    boost::function<BrowserCode(int id, HttpTaskResult result, int http_code, int curl_code, int local_error,
                                boost::shared_ptr<HttpMemoryBlock> body)>
        on_http_task_complete;
    boost::function<BrowserCode(unsigned size, boost::shared_ptr<HttpMemoryBlock>& block)> alloc;
    boost::function<BrowserCode(unsigned size)> unalloc;
    boost::function<int()> get_debug_level;
    // The host that sent the header and its Set-Cookie value.
    boost::function<BrowserCode(const std::string& host, const std::string& set_cookie)> on_set_cookie_arrived;
    boost::function<BrowserCode(int id, boost::shared_ptr<HttpMemoryBlock>& chunk)> on_http_task_sub_chunked;
};

// One reused libcurl easy handle. Owned by one curl task and used on that
// task's thread, except get_response_header and the completed-handle calls
// the task makes for the network queue (get_curl_info, going idle), which
// happen only after the handle has left the multi handle.
class HttpCurlEasy {
public:
    enum ECURLEasyState { STATE_IDLE = 0, STATE_RUNNING = 1, STATE_COMPLETE = 2 };

    explicit HttpCurlEasy(HttpCurlEasyCallback callback);
    ~HttpCurlEasy();
    HttpCurlEasy(const HttpCurlEasy&) = delete;
    HttpCurlEasy& operator=(const HttpCurlEasy&) = delete;

    // False when libcurl gave no handle or refused a certificate-check option:
    // such a handle must not carry a request.
    bool usable() const { return _curl != nullptr && !_verify_refused; }

    void init_data();
    CURL* get_curl_handle();
    void update_access_tickcount();
    uint64_t get_last_acesss_tickcount() const { return _last_access_tickcount; }

    // Installs the next request's command (or none) and configures the handle.
    // Non-zero when the request must not run on this handle.
    BrowserCode set_trans_task_cmd(const boost::shared_ptr<AddTransTaskCmd>& cmd);
    void set_curl_easy_state(ECURLEasyState state);
    ECURLEasyState get_curl_easy_state() const { return _state; }
    void set_curl_result(int curl_code);
    void cancel_request();
    BrowserCode get_curl_info(int info, std::string& value);
    BrowserCode set_sub_chunked_mode();
    // Resolve-list lines for the next transfer ("host:port:address", or
    // "-host:port" to drop an earlier one from the multi handle's cache).
    BrowserCode set_http_dns(const std::vector<std::string>& lines);
    int get_cookie() const;

    BrowserCode get_response_header(const std::string& name, std::string& value);
    bool in_sub_chunked_handle();
    // The caller took its sub-chunk; finished tells that the transfer has ended.
    BrowserCode set_http_resume(bool finished);
    // Ends a sub-chunked request whose transfer is over but whose sub-chunks
    // are still queued: the queue is dropped and the completion goes out now.
    void end_sub_chunked(HttpTaskResult result);
    BrowserCode set_http_pause();

    BrowserCode set_http_cookie(const boost::shared_ptr<AddTransTaskCmd>& cmd);
    BrowserCode set_http_header(const boost::shared_ptr<AddTransTaskCmd>& cmd);
    BrowserCode set_http_timeout(const boost::shared_ptr<AddTransTaskCmd>& cmd);
    BrowserCode set_http_url(const boost::shared_ptr<AddTransTaskCmd>& cmd);
    BrowserCode set_http_range(const std::string& range);
    BrowserCode reset_curl();

    // libcurl callbacks; user data is the handle.
    static size_t cb_trans_header_write(char* data, size_t size, size_t count, void* user);
    static size_t cb_body_write(char* data, size_t size, size_t count, void* user);
    static size_t cb_trans_read(char* buffer, size_t size, size_t count, void* user);
    static int cb_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static int cb_debug(CURL* handle, curl_infotype type, char* data, size_t size, void* user);

    BrowserCode trans_body_write_http_success(const char* data, unsigned length);
    BrowserCode trans_body_write_http_fail(const char* data, unsigned length);
    BrowserCode trans_body_write_download_to_memory(const char* data, unsigned length);
    BrowserCode trans_body_write_download_to_file(const char* data, unsigned length);
    // Cuts the first complete frame off the front of source into out: 0 when
    // one was cut, 7 when none is complete yet, 1 when the data holds no frame.
    BrowserCode http_memory_block_to_sub_checked_block(boost::shared_ptr<HttpMemoryBlock>& source,
                                                       boost::shared_ptr<HttpMemoryBlock>& out);
    BrowserCode trans_gzip_http_memory_block(const boost::shared_ptr<HttpMemoryBlock>& source,
                                             boost::shared_ptr<HttpMemoryBlock>& out);
    BrowserCode write_debug_log(int type, const char* data, size_t length);

private:
    void header_write(const char* data, size_t n);
    size_t body_write(const char* data, size_t n);
    BrowserCode restart_ignored_range();
    void fill_sub_chunk_queue();
    void deliver_next_sub_chunk(bool finished);
    void complete_sub_chunked();
    void break_sub_chunked(bool finished);
    void report_complete(int result, const boost::shared_ptr<HttpMemoryBlock>& body);
    void drop_block(boost::shared_ptr<HttpMemoryBlock>& block);
    void free_request_resources();
    bool gzip_encoded();

    HttpCurlEasyCallback _callback;
    CURL* _curl;
    // When the handle last changed state: the age of an idle handle. Not
    // touched by the transfer callbacks, which only running handles see.
    uint64_t _last_access_tickcount;
    boost::shared_ptr<AddTransTaskCmd> _cmd;
    ECURLEasyState _state;
    char _error_buffer[CURL_ERROR_SIZE + 1];
    curl_slist* _header_list;
    curl_slist* _resolve_list;
    curl_mime* _mime;
    bool _verify_refused;
    // The engine's debug level asks for libcurl's diagnostic pieces.
    bool _debug_wanted;
    bool _cancelled;
    bool _sub_chunked_mode;
    bool _paused;
    bool _sub_chunk_delivering;
    // Frames are cut from the body: a 200/206 body, not gzip-encoded while it arrives.
    bool _sub_chunk_cutting;
    bool _sub_chunk_gzip_checked;
    // At least one frame was cut from this response.
    bool _sub_chunk_cut;
    // The body holds no frame at its front: nothing more is cut for this request.
    bool _sub_chunk_stopped;
    // The transfer ended and waits for the caller to take its queued sub-chunks.
    bool _sub_chunk_finished;
    // A sub-chunk could not be handed on: the request fails.
    bool _sub_chunk_broken;
    bool _completed;
    // A resumed download's first body write has looked at the status.
    bool _range_checked;
    boost::recursive_mutex _header_mutex;
    std::map<std::string, std::string> _map_response_header;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
