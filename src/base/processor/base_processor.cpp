#include "base/processor/base_processor.h"

#include <algorithm>
#include <exception>

#include <boost/bind/bind.hpp>

#include "base/http/http_engine.h"
#include "base/log.h"
#include "base/message_loop.h"
#include "utility/utility.h"
#include "weburl/request_signature.h"

namespace quendra {
namespace drovik {
namespace base {

namespace {

using lumivex::LOG_CLASS_DEBUG;
using lumivex::LOG_CLASS_ERROR;

const int kNoRequest = -1;

// Server answers that no retry can mend.
const int kFinalErrors[] = {-10,   -5,    -4,    -3,    -2,    27,    100,   104,   412,   31034,
                            31041, 31042, 31044, 31045, 31047, 31244, 31373, 31390, 31426, 31844};

}  // namespace

BaseProcessor::BaseProcessor(long long processor_cookie, const ProcessorCallback& callback)
    : _callback(callback),
      _http_cookie(kNoRequest),
      _processor_cookie(processor_cookie),
      _sub_chunked_mode(false),
      _transfer_failed(false) {}

BaseProcessor::~BaseProcessor() {
    _result_tree.clear();
    _callback.clear();
}

BrowserCode BaseProcessor::start() {
    try {
        boost::mutex::scoped_lock lock(_request_mutex);
        if (_http_cookie.load() != kNoRequest) {
            return BROWSER_CODE_FAILED;
        }
        boost::shared_ptr<http::HttpEngine> engine = utility::get_http_engine();
        LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
        std::string url;
        get_url(url);
        LVX_CHECK_RETURN(!url.empty(), BROWSER_CODE_FAILED);
        std::string body = " ";
        get_param(body);
        std::string user_agent;
        std::string cookie;
        utility::get_useragent_and_cookie(user_agent, cookie);
        LVX_CHECK_RETURN(!user_agent.empty(), BROWSER_CODE_FAILED);
        std::vector<std::string> headers;
        get_headers(headers);
        headers.push_back(user_agent);

        boost::shared_ptr<BaseProcessor> self = boost::static_pointer_cast<BaseProcessor>(shared_from_this());
        http::HttpTaskCallback callback;
        callback.complete =
            boost::bind(&BaseProcessor::on_http_request_complete, self, boost::placeholders::_1,
                        boost::placeholders::_2, boost::placeholders::_3, boost::placeholders::_4,
                        boost::placeholders::_5, boost::placeholders::_6);
        callback.sub_chunked = boost::bind(&BaseProcessor::on_http_request_sub_chunked, self,
                                           boost::placeholders::_1, boost::placeholders::_2);
        // The engine writes the id before it hands the request on; the lock
        // keeps the completion from looking at the id before it is stored.
        int id = kNoRequest;
        BrowserCode code =
            engine->upload_memory_chunked_mode(url, body, cookie, headers, callback, _sub_chunked_mode, &id);
        if (code != BROWSER_CODE_SUCCESS) {
            internal_log(LOG_CLASS_ERROR, "BaseProcessor::start refused by the engine code=%d cookie=%lld", code,
                         _processor_cookie);
            return BROWSER_CODE_FAILED;
        }
        _http_cookie.store(id);
        internal_log(LOG_CLASS_DEBUG, "BaseProcessor::start url = %s param=%s cookie=%lld",
                     weburl::mask_request_signature(url).c_str(), body.c_str(), _processor_cookie);
        return BROWSER_CODE_SUCCESS;
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "BaseProcessor::start exception[%s]", e.what());
        return BROWSER_CODE_FAILED;
    }
}

BrowserCode BaseProcessor::stop() {
    int id = kNoRequest;
    boost::shared_ptr<http::HttpEngine> engine;
    {
        boost::mutex::scoped_lock lock(_request_mutex);
        if (_http_cookie.load() == kNoRequest) {
            return BROWSER_CODE_SUCCESS;
        }
        engine = utility::get_http_engine();
        LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
        id = _http_cookie.exchange(kNoRequest);
    }
    engine->cancel_request(id);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode BaseProcessor::sub_chunked_resume() {
    int id = _http_cookie.load();
    if (id == kNoRequest) {
        return BROWSER_CODE_SUCCESS;
    }
    boost::shared_ptr<http::HttpEngine> engine = utility::get_http_engine();
    LVX_CHECK_RETURN(engine, BROWSER_CODE_FAILED);
    engine->sub_chunked_resume(id);
    return BROWSER_CODE_SUCCESS;
}

void BaseProcessor::get_extra_data(boost::property_tree::ptree& /*result*/) {}

BrowserCode BaseProcessor::get_param(std::string& body) {
    body = " ";
    return BROWSER_CODE_SUCCESS;
}

BrowserCode BaseProcessor::get_headers(std::vector<std::string>& /*headers*/) { return BROWSER_CODE_SUCCESS; }

bool BaseProcessor::is_need_retry(int error, int http_code) {
    return error < 100000 && std::find(std::begin(kFinalErrors), std::end(kFinalErrors), error) == std::end(kFinalErrors) &&
           http_code < 500;
}

int BaseProcessor::get_ok_error() { return BROWSER_CODE_SUCCESS; }

int BaseProcessor::get_invalid_response_error() { return BROWSER_CODE_SERVER_INVALID; }

BrowserCode BaseProcessor::process_request_sub_chunked(int /*id*/, const std::string& /*chunk*/,
                                                       int* /*error*/) { return BROWSER_CODE_SUCCESS; }

BrowserCode BaseProcessor::on_http_request_complete(int id, http::HttpTaskResult result, int http_code,
                                                    int network_code, int local_code, const std::string& body) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    {
        boost::mutex::scoped_lock lock(_request_mutex);
        // A request that was stopped or superseded.
        LVX_CHECK_RETURN(id == _http_cookie.load(), BROWSER_CODE_FAILED);
        _http_cookie.store(kNoRequest);
    }
    int error = get_invalid_response_error();
    _transfer_failed = result != http::HTTP_TASK_SUCCESS;
    process_request_complete(id, result, http_code, network_code, local_code, body, &error);
    bool transfer_failed = _transfer_failed;
    _transfer_failed = false;
    if (error == get_ok_error()) {
        if (!transfer_failed) {
            return BROWSER_CODE_SUCCESS;
        }
        // The body said nothing went wrong, but the transfer did.
        error = BROWSER_CODE_SERVER_UNPARSABLE;
    }
    if (!_sub_chunked_mode && is_need_retry(error, http_code) &&
        try_again(0, std::string(), http_code, network_code) == BROWSER_CODE_SUCCESS) {
        return BROWSER_CODE_SUCCESS;
    }
    report_failure(error);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode BaseProcessor::on_http_request_sub_chunked(int id, const std::string& chunk) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::network);
    {
        boost::mutex::scoped_lock lock(_request_mutex);
        LVX_CHECK_RETURN(id == _http_cookie.load(), BROWSER_CODE_FAILED);
    }
    int error = get_invalid_response_error();
    return process_request_sub_chunked(id, chunk, &error);
}

void BaseProcessor::on_again_arrived(int retry_arg, std::string& /*retry_text*/) {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::worker);
    if (retry_arg != 0) {
        LVX_ASSERT_FAIL();
        return;
    }
    internal_log(LOG_CLASS_ERROR, "BaseProcessor retry");
    // The owner stopped and started again while the retry waited: the request
    // in flight reports, and a refused restart must not report a failure first.
    if (is_request_in_flight()) {
        return;
    }
    if (start() == BROWSER_CODE_SUCCESS) {
        return;
    }
    LVX_ASSERT_FAIL();
    report_failure(BROWSER_CODE_RETRY_RESTART);
}

void BaseProcessor::report_failure(int error) {
    _result_tree.clear();
    if (_sub_chunked_mode) {
        _result_tree.put("sub_chunked", true);
    }
    on_processor_complete(error, _result_tree);
}

BrowserCode BaseProcessor::on_processor_complete(int error, boost::property_tree::ptree& result) {
    LVX_CHECK_RETURN(!(_transfer_failed && error == get_ok_error()), BROWSER_CODE_SUCCESS);
    lazy_release();
    deliver(error, result);
    return BROWSER_CODE_SUCCESS;
}

BrowserCode BaseProcessor::on_http_request_redirected(int id, std::string url) {
    internal_log(LOG_CLASS_DEBUG, "BaseProcessor::on_http_request_redirected cookie=%d url=[%s]", id,
                 weburl::mask_request_signature(url).c_str());
    return BROWSER_CODE_SUCCESS;
}

BrowserCode BaseProcessor::on_processor_sub_chunked(int error, boost::property_tree::ptree& result) {
    deliver(error, result);
    return BROWSER_CODE_SUCCESS;
}

void BaseProcessor::deliver(int error, boost::property_tree::ptree& result) {
    if (!_callback) {
        return;
    }
    get_extra_data(result);
    try {
        _callback(_processor_cookie, error, result);
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "BaseProcessor callback exception[%s] cookie=%lld", e.what(), _processor_cookie);
    } catch (...) {
        internal_log(LOG_CLASS_ERROR, "BaseProcessor callback exception[unknown] cookie=%lld", _processor_cookie);
    }
}

BrowserCode BaseProcessor::set_sub_chunked_mode() {
    _sub_chunked_mode = true;
    return BROWSER_CODE_SUCCESS;
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
