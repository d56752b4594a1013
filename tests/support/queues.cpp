#include "support/queues.h"

#include <thread>

namespace quendra::drovik::lumivex::test {

namespace messageloop = base::messageloop;

QueuesRunning::QueuesRunning() { EXPECT_TRUE(messageloop::initialize()); }

QueuesRunning::~QueuesRunning() { messageloop::uninitialize(); }

void post_to(Queue queue, std::function<void()> task) {
    switch (queue) {
        case Queue::worker: messageloop::post_worker_task(std::move(task)); break;
        case Queue::database: messageloop::post_database_task(std::move(task)); break;
        case Queue::network: messageloop::post_network_task(std::move(task)); break;
        case Queue::logic: messageloop::post_logic_task(std::move(task)); break;
    }
}

bool drain_queue(Queue queue, std::chrono::milliseconds timeout) {
    // A task dropped with the queues down breaks the promise: the wait ends at once.
    auto barrier = std::make_shared<std::promise<void>>();
    std::future<void> passed = barrier->get_future();
    post_to(queue, [barrier] { barrier->set_value(); });
    barrier.reset();
    if (passed.wait_for(timeout) != std::future_status::ready) {
        ADD_FAILURE() << "queue " << static_cast<int>(queue) << " did not drain within " << timeout.count() << " ms";
        return false;
    }
    return true;
}

bool drain_queues() {
    bool drained = true;
    for (Queue queue : {Queue::worker, Queue::database, Queue::network, Queue::logic, Queue::worker}) {
        drained = drain_queue(queue) && drained;
    }
    return drained;
}

QueueHold::QueueHold(Queue queue) : _released(false) {
    std::shared_future<void> released = _release.get_future().share();
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> is_held = held->get_future();
    post_to(queue, [released, held] {
        held->set_value();
        // Bounded, so that a test that dies holding the queue still lets it stop.
        released.wait_for(std::chrono::seconds(60));
    });
    held.reset();
    if (is_held.wait_for(kQueueWait) != std::future_status::ready) {
        ADD_FAILURE() << "queue " << static_cast<int>(queue) << " could not be held";
    }
}

QueueHold::~QueueHold() { release(); }

void QueueHold::release() {
    if (!_released) {
        _released = true;
        _release.set_value();
    }
}

ScopedFatalQueueChecks::ScopedFatalQueueChecks(bool fatal)
    : _previous(messageloop::set_queue_checks_fatal_for_testing(fatal)) {}

ScopedFatalQueueChecks::~ScopedFatalQueueChecks() { messageloop::set_queue_checks_fatal_for_testing(_previous); }

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "condition not met within " << timeout.count() << " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quendra::drovik::lumivex::test
