#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "base/processor/processor_manager.h"
#include "base/seams.h"
#include "processor/processor_test_support.h"

namespace quendra::drovik::lumivex::test {
namespace {

using base::ProcessorManager;

TEST(ProcessorManager, CookiesEntriesAndRefusals) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    ProcessorManager registry;
    EXPECT_EQ(1, registry.alloc_cookie());
    EXPECT_EQ(2, registry.alloc_cookie());

    int first_owner = 0;
    int second_owner = 0;
    boost::shared_ptr<ScriptedProcessor> first(new ScriptedProcessor(1, ScriptedProcessor::ProcessorCallback()));
    boost::shared_ptr<ScriptedProcessor> second(new ScriptedProcessor(1, ScriptedProcessor::ProcessorCallback()));
    EXPECT_EQ(0, registry.insert_processor(1, first, &first_owner));
    // A cookie already present keeps its entry.
    EXPECT_EQ(0, registry.insert_processor(1, second, &second_owner));
    void* pointer = nullptr;
    EXPECT_EQ(0, registry.get_callback(1, &pointer));
    EXPECT_EQ(&first_owner, pointer);
    EXPECT_EQ(2, first.use_count());
    EXPECT_EQ(1, second.use_count());

    EXPECT_EQ(7, registry.insert_processor(3, boost::shared_ptr<ScriptedProcessor>(), &first_owner));
    EXPECT_EQ(7, registry.get_callback(3, &pointer));
    EXPECT_EQ(&first_owner, pointer);
    EXPECT_EQ(7, registry.get_callback(1, nullptr));
    EXPECT_EQ(7, registry.remove_processor(3));

    EXPECT_EQ(0, registry.remove_processor(1));
    EXPECT_EQ(1, first.use_count());
    EXPECT_EQ(7, registry.remove_processor(1));

    registry.clear();
    EXPECT_EQ(1, registry.alloc_cookie());
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ src/base/processor/processor_manager.cpp("));
}

TEST(ProcessorManager, ClearStopsRequestsInFlightWithoutAReport) {
    ProcessorHarness h;
    h.script({silence()});
    ProcessorManager registry;
    long long cookie = registry.alloc_cookie();
    auto processor = h.make(cookie);
    ASSERT_EQ(0, registry.insert_processor(cookie, processor, nullptr));
    ASSERT_EQ(0, processor->start());
    ASSERT_TRUE(h.engine.server.wait_for_requests(1, std::chrono::seconds(15)));
    registry.clear();
    EXPECT_FALSE(processor->is_request_in_flight());
    // The engine lets go of the cancelled request on the network queue.
    EXPECT_TRUE(wait_until([&] { return processor.use_count() == 1; }));
    void* pointer = nullptr;
    EXPECT_EQ(7, registry.get_callback(cookie, &pointer));
    h.settle();
    EXPECT_TRUE(h.reports.reports().empty());
    EXPECT_EQ(1, registry.alloc_cookie());
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
