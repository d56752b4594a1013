#ifndef LUMIVEX_BASE_ASYNC_TIMER_H
#define LUMIVEX_BASE_ASYNC_TIMER_H

#include <atomic>
#include <cstdint>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace timer {

// A one-shot or repeating millisecond timer whose action runs on the thread of
// the queue it is bound to. A repeating timer measures each period from the
// moment its action returned. Must be owned by a shared pointer before start.
// start and cancel may be called from any thread, also from inside the action.
class AsyncTimer : private boost::noncopyable, public boost::enable_shared_from_this<AsyncTimer> {
public:
    explicit AsyncTimer(boost::asio::io_context& ios);
    // Keeps the queue's context alive as long as the timer, so a timer that
    // outlives a stop of the message loop can still be cancelled and destroyed.
    explicit AsyncTimer(const boost::shared_ptr<boost::asio::io_context>& ios);
    virtual ~AsyncTimer();

    // 0 armed (or already armed: nothing changes), 1 invalid argument, 5 the
    // queue has been stopped, else the timer service's error value.
    int start(int period_ms, bool repeat, boost::function<void()> callback);
    int cancel();
    bool is_running() const { return _period.load() != 0; }

    // The timer's action; runs on the thread of the timer's queue.
    void on_timer(const boost::system::error_code& ec, uint64_t generation);

private:
    typedef boost::asio::basic_waitable_timer<seams::SteadyClock, seams::SteadyClockWaitTraits> Timer;

    int arm(uint64_t generation);

    boost::shared_ptr<boost::asio::io_context> _ios_owner;
    boost::asio::io_context& _ios;
    Timer _timer;
    std::atomic<int> _period;
    std::atomic<bool> _repeat;
    // Guards the callback, the generation and every operation on _timer.
    boost::recursive_mutex _mutex;
    boost::function<void()> _callback;
    // Bumped by every start and cancel: a handler of an earlier arming that
    // runs late sees a different generation and does nothing.
    uint64_t _generation;
};

}  // namespace timer
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
