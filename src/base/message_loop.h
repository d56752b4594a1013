#ifndef LUMIVEX_BASE_MESSAGE_LOOP_H
#define LUMIVEX_BASE_MESSAGE_LOOP_H

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace messageloop {

// The four named task queues, each an io_context served by one thread.
class MessageLoopManager {
public:
    virtual ~MessageLoopManager() {}
    virtual boost::shared_ptr<boost::asio::io_context> get_worker_ios() = 0;
    virtual boost::shared_ptr<boost::asio::io_context> get_database_ios() = 0;
    virtual boost::shared_ptr<boost::asio::io_context> get_network_ios() = 0;
    virtual boost::shared_ptr<boost::asio::io_context> get_logic_ios() = 0;
};

// Counted start: the first call creates the worker, database, network and
// logic queues in that order; further calls only count.
bool initialize();

// Counted stop: the last one stops and joins the four threads in start order;
// tasks still queued are dropped. Refused (logged) on a queue thread.
void uninitialize();

// After every later start of the loop, action runs on the new worker queue:
// for services that keep timers there across a restart (uninitialize, initialize).
void on_every_start(const boost::function<void()>& action);

// The manager while the loop runs, else empty.
boost::shared_ptr<MessageLoopManager> message_loop_manager();

// The four queues, in start order.
enum class Queue { worker, database, network, logic };

// True on the thread that serves `queue`.
bool runs_on(Queue queue);

// True on any of the four queue threads.
bool is_queue_thread();

// A function that names its queue in its comment checks it at its top with
// LVX_CHECK_ON_QUEUE(Queue::database); a timer action, which runs on the
// thread of whatever context its timer is bound to, with
// LVX_CHECK_ON_CONTEXT(ios). A call anywhere else is a failed internal
// check, logged like LVX_ASSERT_FAIL, and fatal once fatal queue checks are
// on: the test programs turn them on, so that the suites catch such a call.
void report_wrong_queue(const char* file, int line);
// Returns the setting it replaces.
bool set_queue_checks_fatal_for_testing(bool fatal);

#define LVX_CHECK_ON_QUEUE(queue) LVX_CHECK_QUEUE_CONTRACT(::quendra::drovik::base::messageloop::runs_on(queue))
#define LVX_CHECK_ON_CONTEXT(ios) LVX_CHECK_QUEUE_CONTRACT((ios).get_executor().running_in_this_thread())
#define LVX_CHECK_QUEUE_CONTRACT(on_queue)                                                \
    do {                                                                                  \
        if (!(on_queue)) {                                                                \
            ::quendra::drovik::base::messageloop::report_wrong_queue(__FILE__, __LINE__); \
        }                                                                                 \
    } while (0)

namespace detail {
template <typename Handler>
void post_to(boost::shared_ptr<boost::asio::io_context> (MessageLoopManager::*getter)(), Handler&& handler) {
    boost::shared_ptr<boost::asio::io_context> ios;
    {
        boost::shared_ptr<MessageLoopManager> manager = message_loop_manager();
        if (manager) {
            ios = ((*manager).*getter)();
        }
    }
    if (ios) {
        boost::asio::post(*ios, std::forward<Handler>(handler));
    }
}
}  // namespace detail

// Post a bound call to a queue; while the loop is down the call is dropped.
template <typename Handler>
void post_worker_task(Handler handler) {
    detail::post_to(&MessageLoopManager::get_worker_ios, std::move(handler));
}

template <typename Handler>
void post_database_task(Handler handler) {
    detail::post_to(&MessageLoopManager::get_database_ios, std::move(handler));
}

template <typename Handler>
void post_network_task(Handler handler) {
    detail::post_to(&MessageLoopManager::get_network_ios, std::move(handler));
}

template <typename Handler>
void post_logic_task(Handler handler) {
    detail::post_to(&MessageLoopManager::get_logic_ios, std::move(handler));
}

}  // namespace messageloop
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
