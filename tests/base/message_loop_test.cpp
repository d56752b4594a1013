/*
 * Checks the life of the four task queues: counted starts and stops, posting order, one thread per
 * queue, and what becomes of tasks when a stop comes. Tasks report through promises, atomics or a
 * shared Recorder, and weak pointers show when a queue has let go of a handler. Tests that call
 * initialize themselves must balance it with uninitialize, because the start count is shared by
 * the whole program and would leak into the next test. Others leave that to QueuesRunning.
 */
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/unprivileged.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::set<std::thread::id> threads;

    void task(int n) {
        // fetch_add returns the value before the addition, so anything but 0 means another task is
        // still inside. The flag is never set back, so one overlap at any moment is enough to be
        // seen.
        if (running.fetch_add(1) != 0) {
            overlapped = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(n);
            threads.insert(std::this_thread::get_id());
        }
        running.fetch_sub(1);
    }
};

struct Token {
    // Not owned: the counter must outlive every run of the token. Tests bind the token by shared
    // pointer, so its lifetime shows whether a queue still holds the handler.
    std::atomic<int>* runs;
    void run() { ++*runs; }
};

// Signals first and blocks afterwards, so a caller that has seen started knows the queue's thread
// is occupied until go is set. go is a shared_future because boost::bind needs arguments it can
// copy.
void wait_then_signal(std::shared_future<void> go, std::promise<void>* started) {
    started->set_value();
    go.wait();
}

void throw_now() { throw std::runtime_error("task failed on purpose"); }

void set_flag(std::promise<void>* done) { done->set_value(); }

void checked_on_database() { LVX_CHECK_ON_QUEUE(Queue::database); }

// done is set only after uninitialize has returned, so a stop that waited for its own thread would
// show up as a timeout in the test.
void try_stop_from_queue(std::promise<void>* done) {
    base::messageloop::uninitialize();
    done->set_value();
}

}  // namespace

TEST(MessageLoop, NestedStartsOnlyCount) {
    ASSERT_TRUE(base::messageloop::initialize());
    ASSERT_TRUE(base::messageloop::initialize());
    base::messageloop::uninitialize();
    // Two starts and one stop leave a count of one, so the manager must still be there; the second
    // stop takes it away.
    EXPECT_TRUE(base::messageloop::message_loop_manager());
    drain_queues();
    base::messageloop::uninitialize();
    EXPECT_FALSE(base::messageloop::message_loop_manager());
}

TEST(MessageLoop, PostWhileDownReleasesTheHandlerAtOnce) {
    auto object = boost::make_shared<Token>();
    std::atomic<int> runs(0);
    object->runs = &runs;
    boost::weak_ptr<Token> weak = object;
    base::messageloop::post_logic_task(boost::bind(&Token::run, object));
    object.reset();
    // The bound handler held the only other reference, so an expired weak pointer shows that the
    // refused handler was destroyed and not stored for a later start.
    EXPECT_TRUE(weak.expired());

    // The same check again in the state after a completed stop, where leftovers of the earlier run
    // could still accept a task.
    ASSERT_TRUE(base::messageloop::initialize());
    base::messageloop::uninitialize();
    object = boost::make_shared<Token>();
    object->runs = &runs;
    weak = object;
    base::messageloop::post_logic_task(boost::bind(&Token::run, object));
    object.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(0, runs.load());
}

TEST(MessageLoop, StopDropsQueuedTasksAfterTheRunningOneFinishes) {
    ASSERT_TRUE(base::messageloop::initialize());
    std::promise<void> go;
    std::shared_future<void> go_future = go.get_future().share();
    std::promise<void> started;
    base::messageloop::post_database_task(boost::bind(&wait_then_signal, go_future, &started));
    // Waits until the blocking task is really running. Otherwise the stop could drop that task too
    // and there would be no running one to finish.
    started.get_future().wait();

    std::atomic<int> runs(0);
    auto queued = boost::make_shared<Token>();
    queued->runs = &runs;
    boost::weak_ptr<Token> weak = queued;
    for (int i = 0; i < 5; ++i) {
        base::messageloop::post_database_task(boost::bind(&Token::run, queued));
    }
    queued.reset();
    // The test's own reference is gone, so the token lives on through the five queued handlers.
    EXPECT_FALSE(weak.expired());

    // The running task is let go only once the stop has reached its queue.
    boost::shared_ptr<boost::asio::io_context> database = base::messageloop::message_loop_manager()->get_database_ios();
    // A second thread has to release the task, since this one is inside uninitialize by then.
    // Releasing before the context is stopped would let queued tokens run. The five second limit
    // keeps a failure from hanging the program.
    std::thread releaser([&] {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!database->stopped() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        go.set_value();
    });
    base::messageloop::uninitialize();
    releaser.join();
    EXPECT_EQ(0, runs.load());
    // database still keeps the io_context alive here, so the handlers must have been released by
    // the stop itself and not by the destruction of the context.
    EXPECT_TRUE(weak.expired());
}

TEST(MessageLoop, TasksRunOneAtATimeInPostingOrder) {
    ASSERT_TRUE(base::messageloop::initialize());
    auto recorder = boost::make_shared<Recorder>();
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p) {
        posters.emplace_back([p, recorder] {
            for (int i = 0; i < 250; ++i) {
                base::messageloop::post_network_task(boost::bind(&Recorder::task, recorder, p * 1000 + i));
            }
        });
    }
    for (auto& t : posters) {
        t.join();
    }
    drain_queues();
    base::messageloop::uninitialize();

    ASSERT_EQ(1000u, recorder->order.size());
    EXPECT_FALSE(recorder->overlapped.load());
    EXPECT_EQ(1u, recorder->threads.size());
    // Starting at -1 lets position 0 pass. Strictly rising positions below 250 from four posters,
    // 1000 in all, also leave no room for a lost or repeated task.
    int last[4] = {-1, -1, -1, -1};
    for (int n : recorder->order) {
        EXPECT_LT(last[n / 1000], n % 1000);
        last[n / 1000] = n % 1000;
    }
}

TEST(MessageLoop, FourQueuesOnFourThreadsAndRestartMakesNewOnes) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(base::messageloop::initialize());
        // A new recorder for each round keeps the thread ids apart, as the system may reuse the
        // ids of finished threads.
        auto recorder = boost::make_shared<Recorder>();
        base::messageloop::post_worker_task(boost::bind(&Recorder::task, recorder, 0));
        base::messageloop::post_database_task(boost::bind(&Recorder::task, recorder, 1));
        base::messageloop::post_network_task(boost::bind(&Recorder::task, recorder, 2));
        base::messageloop::post_logic_task(boost::bind(&Recorder::task, recorder, 3));
        drain_queues();
        base::messageloop::uninitialize();
        EXPECT_EQ(4u, recorder->threads.size());
        EXPECT_EQ(0u, recorder->threads.count(std::this_thread::get_id()));
    }
}

TEST(MessageLoop, ThrowingTaskIsLoggedAndTheQueueGoesOn) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    base::messageloop::post_logic_task(&throw_now);
    std::promise<void> done;
    // Posted to the same queue behind the throwing task, so it can run only if the queue's thread
    // survived the exception.
    base::messageloop::post_logic_task(boost::bind(&set_flag, &done));
    EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    ASSERT_TRUE(capture.wait_for("task failed on purpose"));
    for (const auto& line : capture.lines()) {
        if (line.text.find("task failed on purpose") != std::string::npos) {
            EXPECT_EQ(64, line.level);
        }
    }
}

TEST(MessageLoop, StopOnAQueueThreadIsRefusedWithoutDeadlock) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::promise<void> done;
    base::messageloop::post_database_task(boost::bind(&try_stop_from_queue, &done));
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    EXPECT_TRUE(base::messageloop::message_loop_manager());
    ASSERT_TRUE(capture.wait_for("refused on a queue thread"));
}

TEST(MessageLoop, ExtraStopDoesNotPreventALaterStart) {
    // Stops without a start. If they drove the count below zero, the next initialize would not
    // count as the first one and no queues would appear.
    base::messageloop::uninitialize();
    base::messageloop::uninitialize();
    ASSERT_TRUE(base::messageloop::initialize());
    EXPECT_TRUE(base::messageloop::message_loop_manager());
    std::promise<void> done;
    base::messageloop::post_worker_task(boost::bind(&set_flag, &done));
    EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    base::messageloop::uninitialize();
    EXPECT_FALSE(base::messageloop::message_loop_manager());
}

TEST(MessageLoop, AManagerTakenBeforeAStopKeepsItsQueues) {
    // A poster may take the manager just before the last stop and read its
    // queue while the stop goes on.
    ASSERT_TRUE(base::messageloop::initialize());
    boost::shared_ptr<base::messageloop::MessageLoopManager> manager = base::messageloop::message_loop_manager();
    ASSERT_TRUE(manager);
    std::atomic<bool> stopped(false);
    std::thread stopper([&] {
        base::messageloop::uninitialize();
        stopped = true;
    });
    bool always_there = true;
    // Reads without a pause to hit as many moments of the stop as possible. A manager that dropped
    // its queue halfway would return an empty pointer here.
    while (!stopped.load()) {
        always_there = always_there && static_cast<bool>(manager->get_logic_ios());
    }
    stopper.join();
    EXPECT_TRUE(always_there);
    boost::shared_ptr<boost::asio::io_context> logic = manager->get_logic_ios();
    ASSERT_TRUE(logic);
    // The kept manager still hands out the logic queue, but as a stopped one: work posted to it
    // would not run.
    EXPECT_TRUE(logic->stopped());
    EXPECT_FALSE(base::messageloop::message_loop_manager());
}

TEST(MessageLoop, StartWithoutThreadsToBeHadFailsAndLeavesNothingRunning) {
    // The process limit does not bind a privileged user on Linux, so the function has to run as an
    // ordinary one. It reports as text; an empty report means the switch of user was not possible.
    std::string report = run_unprivileged([] {
        // No further process or thread for this user: the first queue's
        // thread cannot be made.
        struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
            return std::string("setrlimit failed");
        }
        bool started = base::messageloop::initialize();
        return std::string(started ? "started" : "refused") +
               (base::messageloop::message_loop_manager() ? " running" : " down");
    });
    if (report.empty()) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_EQ("refused down", report);
}

TEST(MessageLoop, EachQueueThreadRunsOnlyItsOwnQueue) {
    QueuesRunning queues;
    const Queue all[] = {Queue::worker, Queue::database, Queue::network, Queue::logic};
    // Writes one digit per queue in the order of all, then a sign for being on any queue thread.
    // On the database queue this gives "0100+", on an ordinary thread "0000-".
    auto runs_on_which = [&all] {
        std::string which;
        for (Queue queue : all) {
            which += base::messageloop::runs_on(queue) ? '1' : '0';
        }
        return which + (base::messageloop::is_queue_thread() ? "+" : "-");
    };
    const char* const expected[] = {"1000+", "0100+", "0010+", "0001+"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], run_on_queue(all[i], runs_on_which)) << i;
    }
    EXPECT_EQ("0000-", runs_on_which());
    std::string other;
    std::thread([&] { other = runs_on_which(); }).join();
    EXPECT_EQ("0000-", other);
}

TEST(MessageLoop, ACallOffItsQueueIsAFailedCheck) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    run_on_queue(Queue::database, [] { checked_on_database(); });
    {
        // Within this block a failed check is logged and does not end the program, which lets two
        // failures be counted in one run.
        ScopedFatalQueueChecks logged_only(false);
        checked_on_database();
        run_on_queue(Queue::logic, [] { checked_on_database(); });
    }
    drain_queues();
    EXPECT_EQ(2u, capture.count_containing("ASSERT FAIL @ tests/base/message_loop_test.cpp("));
    // Three calls but two lines: the one made on the database queue passed and logged nothing.
    EXPECT_EQ(2u, capture.lines().size());
}

// No queues are needed, since the test's thread is not the database queue in any case. The
// DeathTest ending makes googletest run this before ordinary tests, ahead of the threads they
// start.
TEST(MessageLoopDeathTest, ACallOffItsQueueEndsATestProgram) {
    EXPECT_DEATH(checked_on_database(),
                 "ASSERT FAIL @ tests/base/message_loop_test\\.cpp\\([0-9]+\\): called off its queue");
}

}  // namespace quendra::drovik::lumivex::test
