#ifndef LUMIVEX_BASE_MESSAGE_LOOP_H
#define LUMIVEX_BASE_MESSAGE_LOOP_H

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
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

// The manager while the loop runs, else empty.
boost::shared_ptr<MessageLoopManager> message_loop_manager();

// True on any of the four queue threads.
bool is_queue_thread();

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
