#include "base/exit_manager.h"

#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>

#include "base/log.h"
#include "base/message_loop.h"

namespace quendra {
namespace drovik {
namespace base {

ExitManager::Instance ExitManager::_s_exit_manager;

ExitManager::Instance::~Instance() {
    boost::shared_ptr<ExitManager> last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        last.swap(manager);
    }
}

ExitManager::ExitManager() : _exit(false) {}

ExitManager::~ExitManager() { stop_private_thread(); }

void ExitManager::stop_private_thread() {
    if (_ios) {
        try {
            _ios->stop();
        } catch (...) {
        }
    }
    if (_thread && _thread->joinable()) {
        // The last reference can go on the private thread itself, after its
        // clear() emptied the singleton: that thread cannot join itself.
        if (_thread->get_id() == boost::this_thread::get_id()) {
            _thread->detach();
        } else {
            _thread->join();
        }
    }
    _work.reset();
    _thread.reset();
    _ios.reset();
}

boost::shared_ptr<ExitManager> ExitManager::get_instance() {
    std::lock_guard<std::mutex> lock(_s_exit_manager.mutex);
    if (!_s_exit_manager.manager) {
        _s_exit_manager.manager.reset(new ExitManager());
    }
    return _s_exit_manager.manager;
}

void ExitManager::clear() {
    if (messageloop::is_queue_thread()) {
        // The shutdown joins the queue threads, this one among them.
        internal_log(LOG_CLASS_ERROR, "ExitManager::clear refused on a queue thread");
        return;
    }
    _exit.store(true);
    uninit_internal();
    boost::shared_ptr<ExitManager> self;
    {
        std::lock_guard<std::mutex> lock(_s_exit_manager.mutex);
        if (_s_exit_manager.manager.get() == this) {
            self.swap(_s_exit_manager.manager);
        }
    }
}

void ExitManager::exit() {
    stop_private_thread();
    boost::shared_ptr<boost::asio::io_context> ios(new boost::asio::io_context());
    _work.reset(new boost::asio::io_context::work(*ios));
    // The thread keeps its own reference to the context, so the context
    // outlives this object when the last reference goes on that thread.
    _thread.reset(new boost::thread([ios]() {
        boost::system::error_code ec;
        ios->run(ec);
    }));
    _ios = ios;
    boost::asio::post(*_ios, boost::bind(&ExitManager::clear, shared_from_this()));
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
