#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/seams_for_testing.h"
#include "support/http_engine_harness.h"
#include "support/queues.h"
#include "weburl/web_url_manager.h"
#include "weburl/weburl_test_support.h"

namespace quendra::drovik::lumivex::test {
namespace {

using weburl::WebUrlManager;

const char kCounting[] = "{\"system_limit\": {\"network_rollback_https_error\": \"28\", "
                         "\"network_rollback_https_count\": 100}}";

void count_requests(WebUrlManager& manager, int n) {
    for (int i = 0; i < n; ++i) {
        EXPECT_FALSE(manager.is_using_https(2, 0, 28));
    }
}

// Reads the rollback count by counting on to the threshold of 100; the
// window that starts then is part of the price.
int rollback_count(WebUrlManager& manager) {
    for (int j = 1; j <= 100; ++j) {
        manager.is_using_https(2, 0, 28);
        if (!manager.is_using_https(0, 200, 0)) {
            return 100 - j;
        }
    }
    return -1;
}

using RollbackObserverTest = WebUrlTest;

TEST_F(RollbackObserverTest, ASuccessfulHttpsAnswerRelaxesTheCount) {
    struct Case {
        const char* name;
        int count;
        int http_code;
        int network_code;
        const char* url;
        int answer;
        int count_after;
    };
    const std::vector<Case> cases = {
        {"https success from 5", 5, 200, 0, "https://h/p?x=1", 0, 1},
        {"https success from 1", 1, 200, 0, "https://h/p", 0, 0},
        {"https success from 0", 0, 200, 0, "https://h/p", 0, 0},
        {"plain http", 5, 200, 0, "http://h/p", 0, 5},
        {"scheme in capitals", 5, 200, 0, "HTTPS://h/p", 0, 5},
        {"partial content", 5, 206, 0, "https://h/p", 0, 5},
        {"time-out", 5, 200, 28, "https://h/p", 0, 5},
        {"empty URL", 5, 200, 0, "", 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSettings settings(kCounting);
        boost::shared_ptr<WebUrlManager> manager(new WebUrlManager());
        ASSERT_EQ(0, manager->initialize());
        count_requests(*manager, c.count);
        EXPECT_EQ(c.answer, run_on_queue(Queue::network, [&] {
                      return manager->weburlmanager_network_task_complete(c.http_code, c.network_code, c.url);
                  }));
        EXPECT_EQ(c.count_after, rollback_count(*manager));
    }
}

TEST_F(RollbackObserverTest, ARunningWindowEndsOnlyByTime) {
    ScopedSettings settings("{\"system_limit\": {\"network_rollback_https_error\": \"28\", "
                            "\"network_rollback_https_count\": 1}}");
    count_requests(*_manager, 1);
    EXPECT_FALSE(_manager->is_using_https(0, 200, 0));
    EXPECT_EQ(0, run_on_queue(Queue::network,
                              [&] { return _manager->weburlmanager_network_task_complete(200, 0, "https://h/p"); }));
    EXPECT_FALSE(_manager->is_using_https(0, 200, 0));
}

TEST(RollbackObserverRegistration, TheEngineCallsTheObserverUntilUninitialize) {
    EngineHarness h;
    LogCapture capture;
    capture.install();
    h.server.route("/ok", reply(200, "fine"));
    ScopedSettings settings(kCounting);
    ASSERT_EQ(0, weburlmanager_initialize());
    boost::shared_ptr<WebUrlManager> manager = get_weburlmanager();
    ASSERT_EQ(0, manager->init_internal_state(LoginDocument().json()));
    // A second login state registers nothing new.
    ASSERT_EQ(0, manager->init_internal_state(LoginDocument().json()));

    auto https_request = [&] {
        int id = 0;
        ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/ok"), "", {}, h.recorder.callback(), &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        EXPECT_EQ(200, h.recorder.outcome(id).http_code);
    };
    count_requests(*manager, 5);
    https_request();
    EXPECT_EQ(1, rollback_count(*manager));

    // The window the probe started ends by time.
    base::seams::ScopedClockOffset clock;
    clock.advance(std::chrono::seconds(43201));
    EXPECT_TRUE(manager->is_using_https(0, 200, 0));

    weburlmanager_uninitialize();
    EXPECT_FALSE(get_weburlmanager());
    // Out of service the manager watches nothing: the count stays.
    count_requests(*manager, 5);
    https_request();
    drain_queues();
    EXPECT_EQ(5, rollback_count(*manager));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
