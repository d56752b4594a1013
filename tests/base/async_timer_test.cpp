#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "base/async_timer.h"
#include "base/message_loop.h"
#include "base/seams_for_testing.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

class AsyncTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base::messageloop::initialize());
        _ios = base::messageloop::message_loop_manager()->get_worker_ios();
        _timer = boost::make_shared<base::timer::AsyncTimer>(_ios);
    }
    void TearDown() override {
        _timer->cancel();
        base::messageloop::uninitialize();
    }

    boost::shared_ptr<boost::asio::io_context> _ios;
    boost::shared_ptr<base::timer::AsyncTimer> _timer;
};

}  // namespace

TEST_F(AsyncTimerTest, InvalidArgumentsAreRefused) {
    auto noop = [] {};
    struct Case {
        int period;
        bool repeat;
        bool with_callback;
    } cases[] = {{0, false, true}, {0, true, true}, {-5, false, true}, {-5, true, true}, {100, false, false}};
    for (const auto& c : cases) {
        boost::function<void()> cb;
        if (c.with_callback) {
            cb = noop;
        }
        EXPECT_EQ(1, _timer->start(c.period, c.repeat, cb)) << c.period;
        EXPECT_FALSE(_timer->is_running());
    }
}

TEST_F(AsyncTimerTest, OneShotFiresOnceOnTheWorkerThreadAndCanBeRestarted) {
    std::atomic<int> calls(0);
    std::thread::id fired_on;
    std::thread::id worker;
    base::messageloop::post_worker_task([&worker] { worker = std::this_thread::get_id(); });
    drain_queues();
    // While the worker, where the handlers run, is held no timer can fire,
    // however slowly the test itself runs.
    QueueHold hold(Queue::worker);
    ASSERT_EQ(0, _timer->start(50, false, [&] {
        fired_on = std::this_thread::get_id();
        ++calls;
    }));
    EXPECT_TRUE(_timer->is_running());
    hold.release();
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }));
    ASSERT_TRUE(wait_until([&] { return !_timer->is_running(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(worker, fired_on);

    ASSERT_EQ(0, _timer->start(20, false, [&] { ++calls; }));
    ASSERT_TRUE(wait_until([&] { return calls.load() == 2; }));
}

TEST_F(AsyncTimerTest, OneShotActionMayArmItsOwnTimerAgain) {
    std::atomic<int> calls(0);
    boost::weak_ptr<base::timer::AsyncTimer> weak = _timer;
    boost::function<void()> action;
    action = [&] {
        boost::shared_ptr<base::timer::AsyncTimer> self = weak.lock();
        if (++calls < 3 && self) {
            EXPECT_FALSE(self->is_running());
            EXPECT_EQ(0, self->start(10, false, action));
        }
    };
    ASSERT_EQ(0, _timer->start(10, false, action));
    ASSERT_TRUE(wait_until([&] { return calls.load() == 3; }));
    ASSERT_TRUE(wait_until([&] { return !_timer->is_running(); }));
}

TEST_F(AsyncTimerTest, RepeatingPeriodCountsFromTheActionsReturn) {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> fires;
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(0, _timer->start(100, true, [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fires.push_back(std::chrono::steady_clock::now());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }));
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return fires.size() >= 3;
    }));
    _timer->cancel();
    std::lock_guard<std::mutex> lock(mutex);
    using ms = std::chrono::milliseconds;
    // About 100, 230 and 360 ms: every gap holds the period plus the action.
    EXPECT_GE(std::chrono::duration_cast<ms>(fires[0] - begin).count(), 99);
    EXPECT_GE(std::chrono::duration_cast<ms>(fires[1] - fires[0]).count(), 129);
    EXPECT_GE(std::chrono::duration_cast<ms>(fires[2] - fires[1]).count(), 129);
    // Only a gross error: a loaded machine may run the timer late.
    EXPECT_LT(std::chrono::duration_cast<ms>(fires[2] - begin).count(), 360 + 2000);
}

TEST_F(AsyncTimerTest, SecondStartWhileArmedKeepsTheFirst) {
    std::atomic<int> first(0), second(0);
    QueueHold hold(Queue::worker);
    ASSERT_EQ(0, _timer->start(40, false, [&] { ++first; }));
    EXPECT_EQ(0, _timer->start(5000, true, [&] { ++second; }));
    hold.release();
    ASSERT_TRUE(wait_until([&] { return first.load() == 1; }));
    ASSERT_TRUE(wait_until([&] { return !_timer->is_running(); }));
    EXPECT_EQ(0, second.load());
}

TEST_F(AsyncTimerTest, CancelBeforeExpiryAndFromInsideTheAction) {
    std::atomic<int> calls(0);
    QueueHold hold(Queue::worker);
    ASSERT_EQ(0, _timer->start(50, true, [&] { ++calls; }));
    EXPECT_EQ(0, _timer->cancel());
    EXPECT_FALSE(_timer->is_running());
    hold.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(0, calls.load());

    boost::weak_ptr<base::timer::AsyncTimer> weak = _timer;
    ASSERT_EQ(0, _timer->start(10, true, [&] {
        ++calls;
        if (boost::shared_ptr<base::timer::AsyncTimer> self = weak.lock()) {
            self->cancel();
        }
    }));
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(1, calls.load());
    EXPECT_FALSE(_timer->is_running());
}

TEST_F(AsyncTimerTest, CancelAndStartFromAnotherThreadFireOncePerStart) {
    const int rounds = 100;
    std::atomic<int> calls(0);
    std::atomic<int> stale(0);
    std::atomic<int> current(-1);
    for (int round = 0; round < rounds; ++round) {
        _timer->cancel();
        current = round;
        ASSERT_EQ(0, _timer->start(1, false, [&, round] {
            if (current.load() != round) {
                ++stale;
            }
            ++calls;
        }));
        ASSERT_TRUE(wait_until([&] { return calls.load() == round + 1; })) << round;
    }
    // Rapid re-arming: only the last arming may fire.
    std::atomic<int> last_calls(0);
    QueueHold hold(Queue::worker);
    for (int round = 0; round < rounds; ++round) {
        _timer->cancel();
        ASSERT_EQ(0, _timer->start(30, false, [&] { ++last_calls; }));
    }
    hold.release();
    ASSERT_TRUE(wait_until([&] { return last_calls.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(1, last_calls.load());
    EXPECT_EQ(rounds, calls.load());
    EXPECT_EQ(0, stale.load());
}

TEST_F(AsyncTimerTest, MovedClockFiresLongTimersWithoutWaiting) {
    base::seams::ScopedClockOffset clock;
    clock.advance(std::chrono::milliseconds(0));
    std::atomic<int> calls(0);
    ASSERT_EQ(0, _timer->start(600000, true, [&] { ++calls; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, calls.load());
    clock.advance(std::chrono::milliseconds(600000));
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }, std::chrono::seconds(30)));
    // The timer is armed again once its action has returned: a clock moved
    // before that would be measured into the next period.
    ASSERT_TRUE(drain_queue(Queue::worker));
    clock.advance(std::chrono::milliseconds(600000));
    ASSERT_TRUE(wait_until([&] { return calls.load() == 2; }, std::chrono::seconds(30)));
}

TEST_F(AsyncTimerTest, ThrowingActionIsLoggedAndRepeatingTimerGoesOn) {
    LogCapture capture;
    capture.install();
    std::atomic<int> calls(0);
    ASSERT_EQ(0, _timer->start(10, true, [&] {
        ++calls;
        throw std::runtime_error("timer action failed");
    }));
    ASSERT_TRUE(wait_until([&] { return calls.load() >= 3; }));
    ASSERT_TRUE(capture.wait_for("timer action failed"));
}

TEST(AsyncTimerLifetime, TimerOutlivingTheQueuesCanStillBeCancelled) {
    ASSERT_TRUE(base::messageloop::initialize());
    auto timer =
        boost::make_shared<base::timer::AsyncTimer>(base::messageloop::message_loop_manager()->get_worker_ios());
    std::atomic<int> calls(0);
    ASSERT_EQ(0, timer->start(60000, true, [&] { ++calls; }));
    base::messageloop::uninitialize();
    EXPECT_EQ(0, timer->cancel());
    timer.reset();
    EXPECT_EQ(0, calls.load());
}

TEST(AsyncTimerDeathTest, AnActionOffItsTimersQueueEndsATestProgram) {
    QueuesRunning queues;
    auto timer =
        boost::make_shared<base::timer::AsyncTimer>(base::messageloop::message_loop_manager()->get_worker_ios());
    EXPECT_DEATH(timer->on_timer(boost::system::error_code(), 0), "ASSERT FAIL @ src/base/async_timer\\.cpp");
}

}  // namespace quendra::drovik::lumivex::test
