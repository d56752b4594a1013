#ifndef LUMIVEX_BASE_PROCESSOR_BASE_PROCESSOR_H
#define LUMIVEX_BASE_PROCESSOR_BASE_PROCESSOR_H

#include <atomic>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/thread/mutex.hpp>

#include "base/http/http_task_callback.h"
#include "base/processor/retry_base.h"
#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {

// One server request: a POST through the process-wide HTTP engine whose URL,
// body, headers and answer handling a subclass supplies. A retryable failure
// is retried at most twice (after 3 s, then 6 s); the outcome reaches the
// owner through one callback with the owner's cookie, an error and a result
// tree. Construct it inside a boost::shared_ptr before start.
//
// Queues: start, stop and sub_chunked_resume run on the owner's queue (start
// also on the worker queue for a retry); completions and sub-chunks arrive on
// the network queue; the callback runs on the reporting step's queue (the
// network queue, the worker queue for a failed restart). The request id is
// atomic, and _request_mutex orders a start's hand-over against its own
// completion and against stop.
class BaseProcessor : public RetryBase {
public:
    typedef boost::function<BrowserCode(long long processor_cookie, int error,
                                        const boost::property_tree::ptree& result)>
        ProcessorCallback;

    BaseProcessor(long long processor_cookie, const ProcessorCallback& callback);
    virtual ~BaseProcessor();

    // Worker queue: the retry step; a failed restart reports 1200000, one that
    // finds a request in flight (the owner started again) gives way to it.
    void on_again_arrived(int retry_arg, std::string& retry_text) override;
    // 0 once the engine has the request; 1 while one is in flight, without
    // an engine, a URL or a User-Agent line, or when the engine refuses it.
    virtual BrowserCode start();
    // Cancels the request in flight without a report; a scheduled retry
    // still runs. 1 without an engine.
    virtual BrowserCode stop();
    virtual BrowserCode sub_chunked_resume();
    // Runs on the result right before every callback.
    virtual void get_extra_data(boost::property_tree::ptree& result);
    // The full request URL; may switch the processor to sub-chunked mode.
    virtual BrowserCode get_url(std::string& url) = 0;
    virtual BrowserCode get_param(std::string& body);
    // Extra header lines ("Name: value").
    virtual BrowserCode get_headers(std::vector<std::string>& headers);
    // Network queue: parses the answer into _result_tree and writes the
    // outcome to *error; on success it reports itself through
    // on_processor_complete with 0.
    virtual BrowserCode process_request_complete(int id, http::HttpTaskResult result, int http_code,
                                                 int network_code, int local_code, const std::string& body,
                                                 int* error) = 0;
    // Below 100000, not one of the final server codes, HTTP status below 500.
    virtual bool is_need_retry(int error, int http_code);
    virtual int get_ok_error();
    virtual int get_invalid_response_error();
    virtual BrowserCode process_request_sub_chunked(int id, const std::string& chunk, int* error);
    // The final report: releases the processor lazily, then calls back.
    virtual BrowserCode on_processor_complete(int error, boost::property_tree::ptree& result);
    virtual BrowserCode on_http_request_redirected(int id, std::string url);
    // A partial report; the request goes on.
    virtual BrowserCode on_processor_sub_chunked(int error, boost::property_tree::ptree& result);

    // Network queue: the engine's callbacks.
    BrowserCode on_http_request_complete(int id, http::HttpTaskResult result, int http_code, int network_code,
                                         int local_code, const std::string& body);
    BrowserCode on_http_request_sub_chunked(int id, const std::string& chunk);

    BrowserCode set_sub_chunked_mode();
    // Whether a request of this processor is with the engine now (a retry
    // waiting for its timer is not). Any thread.
    bool is_request_in_flight() const { return _http_cookie.load() != -1; }

protected:
    // The final failure report: an empty tree ("sub_chunked" only in that mode).
    void report_failure(int error);
    // get_extra_data, then the owner's callback; what it throws is logged.
    void deliver(int error, boost::property_tree::ptree& result);

    ProcessorCallback _callback;
    std::atomic<int> _http_cookie;
    long long _processor_cookie;
    bool _sub_chunked_mode;
    boost::property_tree::ptree _result_tree;

private:
    boost::mutex _request_mutex;
    // Set while process_request_complete handles a transfer that did not
    // succeed: a success reported then is refused, the failure stands.
    bool _transfer_failed;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
