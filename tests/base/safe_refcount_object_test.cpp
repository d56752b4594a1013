/*
 * Counts the calls a holder makes on a fake service, to check when it builds, starts and stops
 * that service. The counters are static and shared by both tests, so each test zeroes them before
 * it makes its holder. The second test makes the fake fail once and follows the error into the
 * log.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "base/safe_refcount_object.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct Service {
    static std::atomic<int> created, initialized, uninitialized, fail_next;
    Service() { ++created; }
    int initialize() {
        ++initialized;
        // A value of 1 fails one call and is used up by it, so the next call succeeds.
        if (fail_next.load() > 0) {
            --fail_next;
            return 42;
        }
        return 0;
    }
    void uninitialize() { ++uninitialized; }
};
std::atomic<int> Service::created(0), Service::initialized(0), Service::uninitialized(0), Service::fail_next(0);

void reset_counts() {
    Service::created = Service::initialized = Service::uninitialized = Service::fail_next = 0;
}

}  // namespace

TEST(SafeRefcountObject, SecondInitializeOnlyReportsSuccessAndOneUninitializeEndsIt) {
    reset_counts();
    base::SafeRefcountObject<Service> holder;
    EXPECT_EQ(0, holder.initialize());
    EXPECT_EQ(0, holder.initialize());
    EXPECT_EQ(1, Service::created.load());
    EXPECT_EQ(1, holder.count());
    holder.uninitialize();
    EXPECT_FALSE(holder.get());
    EXPECT_EQ(1, Service::uninitialized.load());
    // A second stop must leave the count at 0, not take it to -1.
    holder.uninitialize();
    EXPECT_EQ(0, holder.count());
    EXPECT_EQ(0, holder.initialize());
    EXPECT_EQ(2, Service::created.load());
}

TEST(SafeRefcountObject, FailingInitializeLeavesTheServiceDownAndALaterOneWorks) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    reset_counts();
    Service::fail_next = 1;
    base::SafeRefcountObject<Service> holder;
    // The holder reports 5, not the service's own 42, which goes to the log line awaited below.
    EXPECT_EQ(5, holder.initialize());
    EXPECT_FALSE(holder.get());
    EXPECT_EQ(0, holder.count());
    ASSERT_TRUE(capture.wait_for("initialize error=42"));
    EXPECT_EQ(0, holder.initialize());
    EXPECT_TRUE(holder.get());
}

}  // namespace quendra::drovik::lumivex::test
