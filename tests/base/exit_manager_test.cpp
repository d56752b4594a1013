/*
 * Exercises the shutdown singleton while message queues run: a direct clear, an exit that works in
 * the background, and a clear attempted from a queue thread. The queues and the singleton are
 * process-wide, so these tests start the queues first and judge the outcome by whether the loop
 * manager is gone.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

#include "base/exit_manager.h"
#include "base/message_loop.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

TEST(ExitManager, ClearSetsTheFlagStopsTheQueuesAndDropsTheSingleton) {
    ASSERT_TRUE(base::messageloop::initialize());
    // Held to the end of the test, so the old object keeps its address and the later comparison
    // with the second one is meaningful.
    auto first = base::ExitManager::get_instance();
    EXPECT_EQ(first, base::ExitManager::get_instance());
    EXPECT_FALSE(first->is_exit());
    first->clear();
    EXPECT_TRUE(first->is_exit());
    EXPECT_FALSE(base::messageloop::message_loop_manager());
    auto second = base::ExitManager::get_instance();
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->is_exit());
}

namespace {
// A worker task the shutdown has to wait for; it goes on once released, or
// after a while if nobody does.
void held_task(std::shared_ptr<std::promise<void>> started, std::shared_future<void> released,
               std::atomic<bool>* finished) {
    // The promise is shared with the task because the waiting test may go on while set_value is
    // still finishing.
    started->set_value();
    released.wait_for(std::chrono::seconds(5));
    *finished = true;
}
void clear_from_queue(std::promise<void>* done) {
    // Signals only after clear has returned, so a clear that hangs shows up as a timeout in the
    // test.
    base::ExitManager::get_instance()->clear();
    done->set_value();
}
}  // namespace

TEST(ExitManager, ExitReturnsBeforeTheShutdownRunsOnItsOwnThread) {
    ASSERT_TRUE(base::messageloop::initialize());
    std::atomic<bool> finished(false);
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> is_started = started->get_future();
    std::promise<void> release;
    // The flag is bound by address, so the test must not return before the task has written it.
    base::messageloop::post_worker_task(boost::bind(&held_task, started, release.get_future().share(), &finished));
    // Waits until the worker is really inside the task. A task that had not started yet would not
    // hold up the shutdown.
    is_started.wait();
    auto manager = base::ExitManager::get_instance();
    // Run here, the shutdown would wait for the held task before exit returns.
    manager->exit();
    // Still false, so exit has returned while the task is being held.
    EXPECT_FALSE(finished.load());
    release.set_value();
    // Both conditions are needed: the queues must be gone and the task must have made its last
    // write to the local flag.
    wait_until([&] { return !base::messageloop::message_loop_manager() && finished.load(); });
    EXPECT_FALSE(base::messageloop::message_loop_manager());
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(manager->is_exit());
    // The last reference goes here or on the private thread; neither may hang.
    manager.reset();
}

TEST(ExitManager, LastReferenceDroppedOnThePrivateThread) {
    ASSERT_TRUE(base::messageloop::initialize());
    {
        // The block drops the test's reference right after exit, which can leave the last one to
        // the private thread.
        auto manager = base::ExitManager::get_instance();
        manager->exit();
    }
    wait_until([] { return !base::messageloop::message_loop_manager(); });
    EXPECT_FALSE(base::messageloop::message_loop_manager());
    // Gives the private thread time to let go of its reference, so that trouble there shows up
    // within this test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(ExitManager, ClearOnAQueueThreadIsRefused) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::promise<void> done;
    base::messageloop::post_logic_task(boost::bind(&clear_from_queue, &done));
    // The wait is limited because a clear that waited for the queue it runs on would never return.
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    // A refusal changes nothing: the flag is unset and the queues still run.
    EXPECT_FALSE(base::ExitManager::get_instance()->is_exit());
    EXPECT_TRUE(base::messageloop::message_loop_manager());
    EXPECT_TRUE(capture.wait_for("refused on a queue thread"));
}

}  // namespace quendra::drovik::lumivex::test
