#ifndef LUMIVEX_BASE_HTTP_HTTP_TASK_CALLBACK_H
#define LUMIVEX_BASE_HTTP_HTTP_TASK_CALLBACK_H

#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

class HttpMemoryBlock;

// How a request ended.
enum HttpTaskResult {
    HTTP_TASK_SUCCESS = 0,    // curl code 0 and HTTP status 200 or 206
    HTTP_TASK_FAILED = 1,     // any other ending
    HTTP_TASK_CANCELLED = 2,  // cancel_request reached the running transfer
};

// The caller's callbacks of one request. Any member may be empty. Every member
// but read_form_data runs on the network queue; read_form_data runs on the
// curl task thread. Their results are ignored.
struct HttpTaskCallback {
    boost::function<BrowserCode(int id)> connecting;
    boost::function<BrowserCode(int id, int http_code, std::map<std::string, std::string> headers)> header_arrived;
    boost::function<BrowserCode(int id, std::string url)> redirected;
    boost::function<BrowserCode(int id, HttpTaskResult result, int http_code, int curl_code, int local_error,
                                const std::string& body)>
        complete;
    boost::function<BrowserCode(int id, boost::shared_ptr<HttpMemoryBlock> block)> block_arrived;
    // Puts the next body bytes of an async_upload into the block; non-zero, or
    // a block with no bytes, fails the upload.
    typedef boost::function<BrowserCode(int id, boost::shared_ptr<HttpMemoryBlock>& block)> ReadFormData;
    ReadFormData read_form_data;
    boost::function<BrowserCode(int id)> spare;
    boost::function<BrowserCode(int id, const std::string& chunk)> sub_chunked;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
