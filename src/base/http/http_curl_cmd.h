#ifndef LUMIVEX_BASE_HTTP_HTTP_CURL_CMD_H
#define LUMIVEX_BASE_HTTP_HTTP_CURL_CMD_H

#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "base/http/http_engine_defs.h"
#include "base/http/http_task_callback.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

class HttpCurlTask;
class HttpMemoryBlock;

// The local error of a request its task could not give a curl handle.
const int kHttpLocalErrorNoCurlHandle = 6;

// Everything the engine asks of a curl task. Built on the requesting thread,
// queued on the task, and run there by the task's loop. Always held by a
// shared pointer.
class HttpCurlCmd : private boost::noncopyable, public boost::enable_shared_from_this<HttpCurlCmd> {
public:
    virtual ~HttpCurlCmd() {}
    // Runs on the task's thread.
    virtual BrowserCode do_work(HttpCurlTask* task) = 0;
};

// One transfer: its request data, and once admitted, its outcome. The outcome
// fields are written on the task thread before the completion is posted and
// read on the network queue after it.
class AddTransTaskCmd : public HttpCurlCmd {
public:
    enum Type {
        TYPE_DOWNLOAD_TO_MEMORY = 1,
        TYPE_UPLOAD_MEMORY = 2,
        TYPE_UPLOAD_FORM_FROM_CALLBACK = 3,
        TYPE_DOWNLOAD_TO_FILE = 4,
    };

    AddTransTaskCmd(int cookie, const std::string& url, const std::string& cookie_string,
                    const std::vector<std::string>& headers);
    BrowserCode do_work(HttpCurlTask* task) override;
    virtual int get_task_cmd_type() = 0;

    std::string get_url() const { return _url; }
    bool is_http_code_ok() const { return _http_code == 200 || _http_code == 206; }

    int _cookie;
    std::string _url;
    int _connect_timeout;
    int _timeout;
    std::string _cookie_string;
    std::vector<std::string> _headers;
    // A resolve-list line (host:port:address) for this transfer only; empty for none.
    std::string _resolve_entry;
    std::deque<boost::shared_ptr<HttpMemoryBlock> > _sub_chunk_queue;
    int _result;
    int _local_error;
    int _curl_code;
    int _http_code;
    bool _sub_chunked;
    // The caller listens for response headers; without a listener none are posted.
    bool _notify_headers;
    boost::shared_ptr<HttpMemoryBlock> _body;
};

class AddTransTaskDownloadToMemoryCmd : public AddTransTaskCmd {
public:
    AddTransTaskDownloadToMemoryCmd(int cookie, const std::string& url, const std::string& cookie_string,
                                    const std::vector<std::string>& headers);
    int get_task_cmd_type() override { return TYPE_DOWNLOAD_TO_MEMORY; }
};

class AddTransTaskUploadMemoryCmd : public AddTransTaskCmd {
public:
    // upload may be empty: the request is then a POST with an empty body.
    AddTransTaskUploadMemoryCmd(int cookie, const std::string& url, const std::string& cookie_string,
                                const std::vector<std::string>& headers, bool sub_chunked,
                                const boost::shared_ptr<HttpMemoryBlock>& upload);
    int get_task_cmd_type() override { return TYPE_UPLOAD_MEMORY; }

    boost::shared_ptr<HttpMemoryBlock> _upload;
};

class AddTransTaskUploadFormFromCallbackCmd : public AddTransTaskCmd {
public:
    AddTransTaskUploadFormFromCallbackCmd(int cookie, const std::string& url, const std::string& cookie_string,
                                          const std::vector<std::string>& headers, int64_t form_length,
                                          int connect_timeout, int timeout, const HttpTaskCallback& callback);
    int get_task_cmd_type() override { return TYPE_UPLOAD_FORM_FROM_CALLBACK; }

    int64_t _total_form_length;
    int64_t _left_form_length;
    boost::shared_ptr<HttpMemoryBlock> _form_block;
    HttpTaskCallback _callback;
};

class AddTransTaskDownloadToFileCmd : public AddTransTaskCmd {
public:
    // The download's file: written under "<final path>.downloading" and moved
    // to its final name by commit. Used on the task thread only.
    class File {
    public:
        File();
        ~File();
        BrowserCode open(const std::string& final_path, int64_t offset);
        BrowserCode seek(int64_t position);
        BrowserCode write(const char* data, int length);
        BrowserCode resize(int64_t length);
        // The server sent the whole resource instead of the range: the file
        // starts again from its first byte.
        BrowserCode restart();
        // With overwrite false the file takes a free variant of its final name.
        BrowserCode commit(bool overwrite);
        // A file that open took from its final name to resume goes back there
        // as it was; otherwise the temporary file is removed.
        BrowserCode rollback();
        BrowserCode close();

        const std::string& final_path() const { return _final_path; }
        const std::string& temp_path() const { return _temp_path; }

    private:
        std::string _final_path;
        std::string _temp_path;
        std::fstream _stream;
        // open moved the file under the final path to the temporary name; it
        // held _restore_length bytes that the download keeps.
        bool _moved_final = false;
        int64_t _restore_length = 0;
        bool _restarted = false;
    };

    AddTransTaskDownloadToFileCmd(int cookie, const std::string& url, const std::string& cookie_string,
                                  const std::vector<std::string>& headers, int64_t offset,
                                  const std::string& path, bool keep_on_failure);
    int get_task_cmd_type() override { return TYPE_DOWNLOAD_TO_FILE; }

    File _file;
    int64_t _offset;
    std::string _path;
    bool _keep_on_failure;
};

// Speed caps of a task, in bytes per second; 0 is no cap, a negative value is refused as 0.
class SendSpeedLimitCmd : public HttpCurlCmd {
public:
    explicit SendSpeedLimitCmd(int64_t speed);
    BrowserCode do_work(HttpCurlTask* task) override;
    int64_t _speed;
};

class RecvSpeedLimitCmd : public HttpCurlCmd {
public:
    explicit RecvSpeedLimitCmd(int64_t speed);
    BrowserCode do_work(HttpCurlTask* task) override;
    int64_t _speed;
};

// Cancels a running transfer; one still waiting for a curl handle runs on.
class RemoveTransTaskCmd : public HttpCurlCmd {
public:
    explicit RemoveTransTaskCmd(int cookie) : _cookie(cookie) {}
    BrowserCode do_work(HttpCurlTask* task) override;
    int _cookie;
};

// Sets one running transfer's time-out.
class ChannelSetTimeoutTaskCmd : public HttpCurlCmd {
public:
    ChannelSetTimeoutTaskCmd(int cookie, int seconds) : _cookie(cookie), _seconds(seconds) {}
    BrowserCode do_work(HttpCurlTask* task) override;
    int _cookie;
    int _seconds;
};

// The caller has taken its sub-chunk: the next one may go out. A command, so
// that the curl handle is only touched on its task's thread.
class SubChunkedResumeCmd : public HttpCurlCmd {
public:
    explicit SubChunkedResumeCmd(int cookie) : _cookie(cookie) {}
    BrowserCode do_work(HttpCurlTask* task) override;
    int _cookie;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
