#include "base/processor/retry_base.h"

#include <exception>

#include <boost/bind/bind.hpp>
#include <boost/weak_ptr.hpp>

#include "base/async_timer.h"
#include "base/log.h"
#include "base/message_loop.h"

namespace quendra {
namespace drovik {
namespace base {

namespace {

const int kRetryStepMs = 3000;
const int kMaxRetries = 2;
const int kReleaseHoldMs = 1000;

void on_retry_timer(const boost::weak_ptr<RetryBase>& weak) {
    if (boost::shared_ptr<RetryBase> self = weak.lock()) {
        self->on_timer();
    }
}

// Holds the processor until the wait ends, fired or dropped; the last
// reference may go with it, so nothing of the object is touched.
void on_release_timer(const boost::shared_ptr<RetryBase>& /*held*/) {}

}  // namespace

RetryBase::RetryBase() : _retry_count(0), _last_http_code(200), _last_network_code(0), _retry_arg(0) {}

RetryBase::~RetryBase() {
    // A pending wait keeps its timer alive; cancelling ends it now. A pending
    // release cannot be here: it holds the processor.
    if (_retry_timer) {
        _retry_timer->cancel();
    }
}

BrowserCode RetryBase::make_worker_timer(boost::shared_ptr<timer::AsyncTimer>& out) {
    if (out) {
        return BROWSER_CODE_SUCCESS;
    }
    boost::shared_ptr<messageloop::MessageLoopManager> loop = messageloop::message_loop_manager();
    LVX_CHECK_RETURN(loop, BROWSER_CODE_NOT_INITIALIZED);
    boost::shared_ptr<boost::asio::io_context> worker = loop->get_worker_ios();
    if (!worker) {
        return BROWSER_CODE_FAILED;
    }
    try {
        out.reset(new timer::AsyncTimer(worker));
    } catch (const std::exception&) {
        LVX_ASSERT_FAIL();
        return BROWSER_CODE_CREATE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

BrowserCode RetryBase::try_again(int retry_arg, std::string retry_text, int http_code, int network_code) {
    if (static_cast<unsigned>(_retry_count) >= static_cast<unsigned>(kMaxRetries)) {
        return BROWSER_CODE_FAILED;
    }
    BrowserCode code = make_worker_timer(_retry_timer);
    if (code != BROWSER_CODE_SUCCESS) {
        return code;
    }
    boost::weak_ptr<RetryBase> weak(shared_from_this());
    // A timer that cannot be armed (the queues are stopping) schedules
    // nothing: the failure is reported instead of waited for.
    if (_retry_timer->start(_retry_count * kRetryStepMs + kRetryStepMs, false,
                            boost::bind(&on_retry_timer, weak)) != 0) {
        return BROWSER_CODE_FAILED;
    }
    ++_retry_count;
    _retry_arg = retry_arg;
    _retry_text = retry_text;
    _last_http_code = http_code;
    _last_network_code = network_code;
    return BROWSER_CODE_SUCCESS;
}

void RetryBase::on_timer() {
    LVX_CHECK_ON_QUEUE(messageloop::Queue::worker);
    on_again_arrived(_retry_arg, _retry_text);
}

BrowserCode RetryBase::lazy_release() {
    if (_retry_timer) {
        _retry_timer->cancel();
        _retry_timer.reset();
    }
    boost::shared_ptr<timer::AsyncTimer> release = _release_timer.lock();
    if (release && release->is_running()) {
        return BROWSER_CODE_SUCCESS;
    }
    release.reset();
    BrowserCode code = make_worker_timer(release);
    if (code != BROWSER_CODE_SUCCESS) {
        return code;
    }
    // Set before the wait is armed: once armed, the processor may go on the
    // worker queue. A timer that cannot be armed (the queues are stopping)
    // holds nothing.
    _release_timer = release;
    if (release->start(kReleaseHoldMs, false, boost::bind(&on_release_timer, shared_from_this())) != 0) {
        return BROWSER_CODE_FAILED;
    }
    return BROWSER_CODE_SUCCESS;
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
