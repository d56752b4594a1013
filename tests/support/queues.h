#ifndef LUMIVEX_TESTS_SUPPORT_QUEUES_H
#define LUMIVEX_TESTS_SUPPORT_QUEUES_H

// The component's four real queues in a test.
//
//   QueuesRunning queues;                         // started here, stopped when it goes
//   {
//       QueueHold hold(Queue::worker);            // the worker runs nothing else until
//       ASSERT_EQ(0, timer->start(50, false, f)); // hold.release() or the end of the scope
//   }
//   ASSERT_TRUE(wait_until([&] { return fired.load(); }));        // polls, fails after 5 s
//   int ret = run_on_queue(Queue::database, [&] { return manager->init_db_thread(dir); });
//   drain_queues();                               // everything posted so far has run
//   ScopedFatalQueueChecks logged_only(false);    // a call off its queue only logs
//
// Every wait is bounded: a drain, a hold or a poll that does not end in time
// fails the test (ADD_FAILURE) instead of hanging the suite. A call handed to
// run_on_queue refers to the caller's frame, so its wait reports the time-out
// and then goes on waiting (ctest's time-out ends a queue that never runs it).

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "base/message_loop.h"

namespace quendra::drovik::lumivex::test {

using base::messageloop::Queue;

const std::chrono::seconds kQueueWait(10);

// Runs the four queues for the lifetime of the object.
class QueuesRunning {
public:
    QueuesRunning();
    ~QueuesRunning();
    QueuesRunning(const QueuesRunning&) = delete;
    QueuesRunning& operator=(const QueuesRunning&) = delete;
};

// Posts `task` to `queue`; dropped while the queues are down.
void post_to(Queue queue, std::function<void()> task);

// Waits until every task posted to `queue` so far has run; at once while the
// queues are down. False, and a failure of the test, after the time-out.
bool drain_queue(Queue queue, std::chrono::milliseconds timeout = kQueueWait);
// The same for the four queues, then the worker again (which the others post
// their log lines to).
bool drain_queues();

// Keeps `queue` busy with one task from the constructor (which returns once
// that task runs) until release() or the destructor, so that nothing else runs
// there meanwhile: no timer fires, no posted task starts.
class QueueHold {
public:
    explicit QueueHold(Queue queue);
    ~QueueHold();
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

    void release();

private:
    std::promise<void> _release;
    bool _released;
};

// Makes a call off its queue fatal or only logged for the object's lifetime;
// the test programs start with it fatal.
class ScopedFatalQueueChecks {
public:
    explicit ScopedFatalQueueChecks(bool fatal);
    ~ScopedFatalQueueChecks();
    ScopedFatalQueueChecks(const ScopedFatalQueueChecks&) = delete;
    ScopedFatalQueueChecks& operator=(const ScopedFatalQueueChecks&) = delete;

private:
    bool _previous;
};

// Polls `condition` until it holds: true, or false and a failure of the test
// after the time-out.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs `call` on `queue` and returns its result once it ran there.
template <typename Call>
auto run_on_queue(Queue queue, Call call) -> decltype(call()) {
    typedef decltype(call()) Result;
    auto done = std::make_shared<std::promise<Result>>();
    std::future<Result> result = done->get_future();
    post_to(queue, [done, &call]() {
        if constexpr (std::is_void<Result>::value) {
            call();
            done->set_value();
        } else {
            done->set_value(call());
        }
    });
    done.reset();
    if (result.wait_for(kQueueWait) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not run on its queue within " << kQueueWait.count() << " s";
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        ADD_FAILURE() << "the call was dropped: the queues are down";
        return Result();
    }
}

}  // namespace quendra::drovik::lumivex::test

#endif
