#ifndef LUMIVEX_BASE_EXIT_MANAGER_H
#define LUMIVEX_BASE_EXIT_MANAGER_H

#include <atomic>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

namespace quendra {
namespace drovik {
namespace base {

// The process-exit singleton: its flag silences the log once shutdown has
// begun, and clear() runs the shutdown sequence.
class ExitManager : private boost::noncopyable, public boost::enable_shared_from_this<ExitManager> {
public:
    virtual ~ExitManager();

    // The singleton, created when there is none.
    static boost::shared_ptr<ExitManager> get_instance();

    bool is_exit() const { return _exit.load(); }

    // Sets the exit flag, tears the component down and drops the singleton.
    // Refused (logged) on one of the component's queue threads.
    void clear();

    // Runs clear() on a private thread and returns at once.
    void exit();

private:
    ExitManager();
    void stop_private_thread();

    boost::shared_ptr<boost::asio::io_context> _ios;
    boost::shared_ptr<boost::asio::io_context::work> _work;
    boost::shared_ptr<boost::thread> _thread;
    std::atomic<bool> _exit;

    // The process-wide instance; its lock is also taken when it is destroyed
    // at process exit.
    struct Instance {
        std::mutex mutex;
        boost::shared_ptr<ExitManager> manager;
        ~Instance();
    };
    static Instance _s_exit_manager;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
