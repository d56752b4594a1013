#include "base/message_loop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace messageloop {

namespace {

const int g_queue_count = 4;
const int g_no_queue = -1;
// The queue this thread serves; none on every other thread.
thread_local int t_queue = g_no_queue;

std::atomic<bool> g_queue_checks_fatal(false);

// Runs one queue until it is stopped. A task that throws is logged and the
// queue goes on with the next task.
void run_queue(boost::asio::io_context* ios, const char* name, Queue queue) {
    t_queue = static_cast<int>(queue);
    for (;;) {
        try {
            boost::system::error_code ec;
            ios->run(ec);
            return;
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "message loop %s task exception[%s]", name, e.what());
        } catch (...) {
            internal_log(LOG_CLASS_ERROR, "message loop %s task exception[unknown]", name);
        }
    }
}

// An io_context whose pending handlers can be destroyed once its thread is
// gone. A timer wait or a task that holds a reference back to the context
// (an AsyncTimer that keeps its queue alive) would otherwise never be freed.
class QueueContext : public boost::asio::io_context {
public:
    void drop_pending_handlers() { shutdown(); }
};

struct QueueGroup {
    boost::shared_ptr<QueueContext> ios;
    boost::shared_ptr<boost::asio::io_context::work> work;
    boost::shared_ptr<boost::thread> thread;

    bool start(const char* name, Queue queue) {
        if (ios) {
            return false;
        }
        ios.reset(new QueueContext());
        work.reset(new boost::asio::io_context::work(*ios));
        thread.reset(new boost::thread(&run_queue, ios.get(), name, queue));
        return true;
    }

    void stop_and_join() {
        if (ios) {
            try {
                ios->stop();
            } catch (...) {
            }
        }
        if (thread && thread->joinable()) {
            thread->join();
        }
    }

    // The context itself stays until the manager goes: a poster that took the
    // manager before the stop may still be reading it.
    void release() {
        work.reset();
        if (ios) {
            ios->drop_pending_handlers();
        }
        thread.reset();
    }
};

class MessageLoopManagerImpl : public MessageLoopManager {
public:
    boost::shared_ptr<boost::asio::io_context> get_worker_ios() override { return group(Queue::worker).ios; }
    boost::shared_ptr<boost::asio::io_context> get_database_ios() override { return group(Queue::database).ios; }
    boost::shared_ptr<boost::asio::io_context> get_network_ios() override { return group(Queue::network).ios; }
    boost::shared_ptr<boost::asio::io_context> get_logic_ios() override { return group(Queue::logic).ios; }

    // Each group is complete before the next one starts. The contexts are
    // set before the manager is published and never change afterwards.
    bool initialize() {
        static const char* const names[g_queue_count] = {"worker", "database", "network", "logic"};
        for (int i = 0; i < g_queue_count; ++i) {
            if (!_groups[i].start(names[i], static_cast<Queue>(i))) {
                LVX_ASSERT_FAIL();
                return false;
            }
        }
        return true;
    }

    void stop() {
        for (int i = 0; i < g_queue_count; ++i) {
            _groups[i].stop_and_join();
        }
        for (int i = 0; i < g_queue_count; ++i) {
            _groups[i].release();
        }
    }

private:
    QueueGroup& group(Queue queue) { return _groups[static_cast<int>(queue)]; }

    QueueGroup _groups[g_queue_count];
};

boost::recursive_mutex g_message_loop_mutex;
boost::shared_ptr<MessageLoopManagerImpl> g_message_loop_manager;
int g_message_loop_refcount = 0;
bool g_stop_at_exit_registered = false;
// Guarded by g_message_loop_mutex.
std::vector<boost::function<void()> > g_start_actions;

// Runs at process exit, or when the library is unloaded, before the statics
// of this unit are destroyed (it is registered after they were made): queue
// threads that a client left running (it never stopped the component, or
// started it more often than it stopped it) would otherwise still wait on
// queues that are being destroyed. A static made after the first start (a
// function-local one, made on first use, often on a queue thread) is
// destroyed before this runs, while the queues still run: those that queue
// code reads are never destroyed. On a queue thread (exit called from a
// task) nothing can be joined, and nothing is done.
void stop_at_exit() {
    if (is_queue_thread()) {
        return;
    }
    boost::shared_ptr<MessageLoopManagerImpl> manager;
    {
        boost::recursive_mutex::scoped_lock lock(g_message_loop_mutex);
        g_message_loop_refcount = 0;
        manager.swap(g_message_loop_manager);
    }
    if (manager) {
        manager->stop();
    }
}

}  // namespace

bool initialize() {
    boost::recursive_mutex::scoped_lock lock(g_message_loop_mutex);
    if (g_message_loop_refcount != 0) {
        ++g_message_loop_refcount;
        return true;
    }
    if (g_message_loop_manager) {
        LVX_ASSERT_FAIL();
        return false;
    }
    boost::shared_ptr<MessageLoopManagerImpl> manager(new MessageLoopManagerImpl());
    bool started = false;
    try {
        started = manager->initialize();
    } catch (const std::exception& e) {
        // No thread or no context to be had: the queues made so far go again.
        internal_log(LOG_CLASS_ERROR, "message loop start exception[%s]", e.what());
    }
    if (!started) {
        internal_log(LOG_CLASS_ERROR, "g_message_loop_manager->initialize error=%d", 0);
        manager->stop();
        return false;
    }
    g_message_loop_manager = manager;
    g_message_loop_refcount = 1;
    if (!g_stop_at_exit_registered) {
        g_stop_at_exit_registered = std::atexit(&stop_at_exit) == 0;
    }
    boost::shared_ptr<boost::asio::io_context> worker = manager->get_worker_ios();
    for (const boost::function<void()>& action : g_start_actions) {
        if (worker) {
            boost::asio::post(*worker, action);
        }
    }
    return true;
}

void on_every_start(const boost::function<void()>& action) {
    if (!action) {
        LVX_ASSERT_FAIL();
        return;
    }
    boost::recursive_mutex::scoped_lock lock(g_message_loop_mutex);
    g_start_actions.push_back(action);
}

void uninitialize() {
    if (is_queue_thread()) {
        // Joining would wait for this very thread.
        internal_log(LOG_CLASS_ERROR, "messageloop::uninitialize refused on a queue thread");
        return;
    }
    boost::shared_ptr<MessageLoopManagerImpl> manager;
    {
        boost::recursive_mutex::scoped_lock lock(g_message_loop_mutex);
        if (g_message_loop_refcount <= 0) {
            return;
        }
        --g_message_loop_refcount;
        if (g_message_loop_refcount != 0) {
            return;
        }
        manager.swap(g_message_loop_manager);
    }
    if (manager) {
        manager->stop();
    }
}

boost::shared_ptr<MessageLoopManager> message_loop_manager() {
    boost::recursive_mutex::scoped_lock lock(g_message_loop_mutex);
    if (g_message_loop_refcount == 0) {
        return boost::shared_ptr<MessageLoopManager>();
    }
    return g_message_loop_manager;
}

bool runs_on(Queue queue) { return t_queue == static_cast<int>(queue); }

bool is_queue_thread() { return t_queue != g_no_queue; }

void report_wrong_queue(const char* file, int line) {
    internal_log(LOG_CLASS_ERROR, "ASSERT FAIL @ %s(%d)", file, line);
    if (g_queue_checks_fatal.load()) {
        // The log line goes out on the worker queue, too late for an abort.
        std::fprintf(stderr, "ASSERT FAIL @ %s(%d): called off its queue\n", file, line);
        std::abort();
    }
}

bool set_queue_checks_fatal_for_testing(bool fatal) { return g_queue_checks_fatal.exchange(fatal); }

}  // namespace messageloop
}  // namespace base
}  // namespace drovik
}  // namespace quendra
