#include "base/async_timer.h"

#include <exception>

#include <boost/bind/bind.hpp>

#include "base/log.h"
#include "base/message_loop.h"

namespace quendra {
namespace drovik {
namespace base {
namespace timer {

AsyncTimer::AsyncTimer(boost::asio::io_context& ios)
    : _ios(ios), _timer(ios), _period(0), _repeat(false), _generation(0) {}

AsyncTimer::AsyncTimer(const boost::shared_ptr<boost::asio::io_context>& ios)
    : _ios_owner(ios), _ios(*ios), _timer(*ios), _period(0), _repeat(false), _generation(0) {}

AsyncTimer::~AsyncTimer() {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    _callback.clear();
}

// Called with _mutex held.
int AsyncTimer::arm(uint64_t generation) {
    try {
        _timer.expires_after(std::chrono::milliseconds(_period.load()));
    } catch (const boost::system::system_error& e) {
        LVX_ASSERT_FAIL();
        return e.code().value() != 0 ? e.code().value() : BROWSER_CODE_FAILED;
    }
    _timer.async_wait(boost::bind(&AsyncTimer::on_timer, shared_from_this(),
                                  boost::placeholders::_1, generation));
    return 0;
}

int AsyncTimer::start(int period_ms, bool repeat, boost::function<void()> callback) {
    LVX_CHECK_RETURN(period_ms >= 1, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(!callback.empty(), BROWSER_CODE_FAILED);
    boost::recursive_mutex::scoped_lock lock(_mutex);
    if (_period.load() >= 1) {
        return 0;
    }
    // A wait on a stopped queue would never complete nor be freed.
    LVX_CHECK_RETURN(!_ios.stopped(), BROWSER_CODE_NOT_INITIALIZED);
    _period.store(period_ms);
    _repeat.store(repeat);
    _callback = callback;
    uint64_t generation = ++_generation;
    try {
        return arm(generation);
    } catch (const boost::bad_weak_ptr&) {
        // Not owned by a shared pointer: no wait can keep it alive.
        LVX_ASSERT_FAIL();
        _period.store(0);
        _callback.clear();
        return BROWSER_CODE_FAILED;
    }
}

int AsyncTimer::cancel() {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    _callback.clear();
    _period.store(0);
    _repeat.store(false);
    ++_generation;
    try {
        _timer.cancel();
    } catch (const boost::system::system_error& e) {
        LVX_ASSERT_FAIL();
        return e.code().value() != 0 ? e.code().value() : BROWSER_CODE_FAILED;
    }
    return 0;
}

void AsyncTimer::on_timer(const boost::system::error_code& ec, uint64_t generation) {
    LVX_CHECK_ON_CONTEXT(_ios);
    boost::function<void()> callback;
    {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        if (generation != _generation) {
            return;
        }
        if (ec) {
            if (!_repeat.load()) {
                _period.store(0);
            }
            return;
        }
        callback = _callback;
        if (!_repeat.load()) {
            // A one-shot timer is idle once it fires, so its own action may
            // arm it again.
            _period.store(0);
        }
    }
    if (callback) {
        try {
            callback();
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "AsyncTimer action exception[%s]", e.what());
        } catch (...) {
            internal_log(LOG_CLASS_ERROR, "AsyncTimer action exception[unknown]");
        }
    }
    boost::recursive_mutex::scoped_lock lock(_mutex);
    if (generation != _generation || !_repeat.load() || _period.load() < 1) {
        return;
    }
    try {
        if (arm(generation) != 0) {
            _period.store(0);
        }
    } catch (const boost::bad_weak_ptr&) {
        _period.store(0);
    }
}

}  // namespace timer
}  // namespace base
}  // namespace drovik
}  // namespace quendra
