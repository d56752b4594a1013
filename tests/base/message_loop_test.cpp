#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "support/log_capture.h"
#include "support/unprivileged.h"

namespace messageloop = quendra::drovik::base::messageloop;
using lumivex_test::LogCapture;

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::set<std::thread::id> threads;

    void task(int n) {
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
    std::atomic<int>* runs;
    void run() { ++*runs; }
};

void wait_then_signal(std::shared_future<void> go, std::promise<void>* started) {
    started->set_value();
    go.wait();
}

void throw_now() { throw std::runtime_error("task failed on purpose"); }

void set_flag(std::promise<void>* done) { done->set_value(); }

void try_stop_from_queue(std::promise<void>* done) {
    messageloop::uninitialize();
    done->set_value();
}

}  // namespace

TEST(MessageLoop, NestedStartsOnlyCount) {
    ASSERT_TRUE(messageloop::initialize());
    ASSERT_TRUE(messageloop::initialize());
    messageloop::uninitialize();
    EXPECT_TRUE(messageloop::message_loop_manager());
    lumivex_test::drain_queues();
    messageloop::uninitialize();
    EXPECT_FALSE(messageloop::message_loop_manager());
}

TEST(MessageLoop, PostWhileDownReleasesTheHandlerAtOnce) {
    auto object = boost::make_shared<Token>();
    std::atomic<int> runs(0);
    object->runs = &runs;
    boost::weak_ptr<Token> weak = object;
    messageloop::post_logic_task(boost::bind(&Token::run, object));
    object.reset();
    EXPECT_TRUE(weak.expired());

    ASSERT_TRUE(messageloop::initialize());
    messageloop::uninitialize();
    object = boost::make_shared<Token>();
    object->runs = &runs;
    weak = object;
    messageloop::post_logic_task(boost::bind(&Token::run, object));
    object.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(0, runs.load());
}

TEST(MessageLoop, StopDropsQueuedTasksAfterTheRunningOneFinishes) {
    ASSERT_TRUE(messageloop::initialize());
    std::promise<void> go;
    std::shared_future<void> go_future = go.get_future().share();
    std::promise<void> started;
    messageloop::post_database_task(boost::bind(&wait_then_signal, go_future, &started));
    started.get_future().wait();

    std::atomic<int> runs(0);
    auto queued = boost::make_shared<Token>();
    queued->runs = &runs;
    boost::weak_ptr<Token> weak = queued;
    for (int i = 0; i < 5; ++i) {
        messageloop::post_database_task(boost::bind(&Token::run, queued));
    }
    queued.reset();
    EXPECT_FALSE(weak.expired());

    // The running task is let go only once the stop has reached its queue.
    boost::shared_ptr<boost::asio::io_context> database = messageloop::message_loop_manager()->get_database_ios();
    std::thread releaser([&] {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!database->stopped() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        go.set_value();
    });
    messageloop::uninitialize();
    releaser.join();
    EXPECT_EQ(0, runs.load());
    EXPECT_TRUE(weak.expired());
}

TEST(MessageLoop, TasksRunOneAtATimeInPostingOrder) {
    ASSERT_TRUE(messageloop::initialize());
    auto recorder = boost::make_shared<Recorder>();
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p) {
        posters.emplace_back([p, recorder] {
            for (int i = 0; i < 250; ++i) {
                messageloop::post_network_task(boost::bind(&Recorder::task, recorder, p * 1000 + i));
            }
        });
    }
    for (auto& t : posters) {
        t.join();
    }
    lumivex_test::drain_queues();
    messageloop::uninitialize();

    ASSERT_EQ(1000u, recorder->order.size());
    EXPECT_FALSE(recorder->overlapped.load());
    EXPECT_EQ(1u, recorder->threads.size());
    int last[4] = {-1, -1, -1, -1};
    for (int n : recorder->order) {
        EXPECT_LT(last[n / 1000], n % 1000);
        last[n / 1000] = n % 1000;
    }
}

TEST(MessageLoop, FourQueuesOnFourThreadsAndRestartMakesNewOnes) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(messageloop::initialize());
        auto recorder = boost::make_shared<Recorder>();
        messageloop::post_worker_task(boost::bind(&Recorder::task, recorder, 0));
        messageloop::post_database_task(boost::bind(&Recorder::task, recorder, 1));
        messageloop::post_network_task(boost::bind(&Recorder::task, recorder, 2));
        messageloop::post_logic_task(boost::bind(&Recorder::task, recorder, 3));
        lumivex_test::drain_queues();
        messageloop::uninitialize();
        EXPECT_EQ(4u, recorder->threads.size());
        EXPECT_EQ(0u, recorder->threads.count(std::this_thread::get_id()));
    }
}

TEST(MessageLoop, ThrowingTaskIsLoggedAndTheQueueGoesOn) {
    lumivex_test::QueuesRunning queues;
    LogCapture capture;
    capture.install();
    messageloop::post_logic_task(&throw_now);
    std::promise<void> done;
    messageloop::post_logic_task(boost::bind(&set_flag, &done));
    EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    ASSERT_TRUE(capture.wait_for("task failed on purpose"));
    for (const auto& line : capture.lines()) {
        if (line.text.find("task failed on purpose") != std::string::npos) {
            EXPECT_EQ(64, line.level);
        }
    }
}

TEST(MessageLoop, StopOnAQueueThreadIsRefusedWithoutDeadlock) {
    lumivex_test::QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::promise<void> done;
    messageloop::post_database_task(boost::bind(&try_stop_from_queue, &done));
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    EXPECT_TRUE(messageloop::message_loop_manager());
    ASSERT_TRUE(capture.wait_for("refused on a queue thread"));
}

TEST(MessageLoop, ExtraStopDoesNotPreventALaterStart) {
    messageloop::uninitialize();
    messageloop::uninitialize();
    ASSERT_TRUE(messageloop::initialize());
    EXPECT_TRUE(messageloop::message_loop_manager());
    std::promise<void> done;
    messageloop::post_worker_task(boost::bind(&set_flag, &done));
    EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));
    messageloop::uninitialize();
    EXPECT_FALSE(messageloop::message_loop_manager());
}

TEST(MessageLoop, AManagerTakenBeforeAStopKeepsItsQueues) {
    // A poster may take the manager just before the last stop and read its
    // queue while the stop goes on.
    ASSERT_TRUE(messageloop::initialize());
    boost::shared_ptr<messageloop::MessageLoopManager> manager = messageloop::message_loop_manager();
    ASSERT_TRUE(manager);
    std::atomic<bool> stopped(false);
    std::thread stopper([&] {
        messageloop::uninitialize();
        stopped = true;
    });
    bool always_there = true;
    while (!stopped.load()) {
        always_there = always_there && static_cast<bool>(manager->get_logic_ios());
    }
    stopper.join();
    EXPECT_TRUE(always_there);
    boost::shared_ptr<boost::asio::io_context> logic = manager->get_logic_ios();
    ASSERT_TRUE(logic);
    EXPECT_TRUE(logic->stopped());
    EXPECT_FALSE(messageloop::message_loop_manager());
}

TEST(MessageLoop, StartWithoutThreadsToBeHadFailsAndLeavesNothingRunning) {
    std::string report = lumivex_test::run_unprivileged([] {
        // No further process or thread for this user: the first queue's
        // thread cannot be made.
        struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
            return std::string("setrlimit failed");
        }
        bool started = messageloop::initialize();
        return std::string(started ? "started" : "refused") + (messageloop::message_loop_manager() ? " running" : " down");
    });
    if (report.empty()) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_EQ("refused down", report);
}
