#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "base/processor/retry_base.h"
#include "processor/processor_test_support.h"
#include "support/session_documents.h"

namespace quendra::drovik::lumivex::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char kBadBody[] = "not json";

// Waits until the attempt in flight has been handled on the network queue,
// so that a retry it schedules is armed.
void wait_handled(ProcessorHarness& h, ScriptedProcessor& p, size_t requests) {
    ASSERT_TRUE(h.engine.server.wait_for_requests(requests, seconds(15)));
    ASSERT_TRUE(wait_until([&] { return !p.is_request_in_flight(); }));
    h.settle();
}

// Moves the clock past a pending retry's wait.
void skip_retry_wait(ProcessorHarness& h, milliseconds wait) {
    h.clock.advance(wait + milliseconds(10));
    h.settle();
}

// Expects exactly one report after the first `before`, and no attempt beyond
// `requests` once every retry's wait has passed; answers that report.
Report sole_report_after(ProcessorHarness& h, size_t before, size_t requests) {
    EXPECT_TRUE(h.reports.wait_for(before + 1));
    skip_retry_wait(h, seconds(7));
    EXPECT_EQ(requests, h.engine.server.requests().size());
    std::vector<Report> reports = h.reports.reports();
    EXPECT_EQ(before + 1, reports.size());
    return reports.size() > before ? reports.back() : Report{0, -1, {}, {}};
}

TEST(BaseProcessorRetry, BadBodyIsTriedThreeTimesThreeAndSixSecondsApart) {
    ProcessorHarness h;
    h.script({reply(200, kBadBody)});
    auto processor = h.make(41);
    ASSERT_EQ(0, processor->start());
    ASSERT_TRUE(h.reports.wait_for(1, seconds(60)));
    std::vector<std::chrono::steady_clock::time_point> at = h.arrivals();
    ASSERT_EQ(3u, at.size());
    // Loose upper bounds: the sanitizer builds are slow.
    EXPECT_GE(at[1] - at[0], milliseconds(2900));
    EXPECT_LT(at[1] - at[0], seconds(20));
    EXPECT_GE(at[2] - at[1], milliseconds(5900));
    EXPECT_LT(at[2] - at[1], seconds(25));

    std::vector<Report> reports = h.reports.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(41, reports[0].cookie);
    EXPECT_EQ(99998, reports[0].error);
    EXPECT_TRUE(reports[0].result.empty());
    EXPECT_TRUE(reports[0].result.data().empty());

    std::vector<UrlContext> contexts = processor->contexts();
    ASSERT_EQ(3u, contexts.size());
    EXPECT_EQ(0, contexts[0].retry);
    EXPECT_EQ(200, contexts[0].http_code);
    EXPECT_EQ(1, contexts[1].retry);
    EXPECT_EQ(2, contexts[2].retry);
    EXPECT_TRUE(h.capture.contains("BaseProcessor retry"));

    // No fourth attempt.
    skip_retry_wait(h, seconds(10));
    EXPECT_EQ(3u, h.engine.server.requests().size());
    EXPECT_EQ(1u, h.reports.reports().size());
}

TEST(BaseProcessorRetry, FinalAnswersAreReportedAtOnce) {
    struct Case {
        const char* name;
        Reply answer;
        int error;
    };
    const std::vector<Case> cases = {
        {"HTTP 500", reply(500, kBadBody), 99998},
        {"HTTP 503 with a server code", reply(503, "{\"errno\": 2}"), 2},
        {"listed code 31373", reply(200, "{\"errno\": 31373}"), 31373},
        {"listed code 27", reply(200, "{\"errno\": 27}"), 27},
        {"listed code -3", reply(200, "{\"errno\": -3}"), -3},
        {"code of 100000 or more", reply(200, "{\"errno\": 1200000}"), 1200000},
        // A failed transfer whose body claims success is no success.
        {"failed transfer, errno 0", reply(500, "{\"errno\": 0}"), 99998},
    };
    ProcessorHarness h;
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.script({c.answer});
        auto processor = h.make();
        size_t before = h.reports.reports().size();
        ASSERT_EQ(0, processor->start());
        wait_handled(h, *processor, ++requests);
        Report report = sole_report_after(h, before, requests);
        EXPECT_EQ(c.error, report.error);
        EXPECT_TRUE(report.result.empty());
    }
}

TEST(BaseProcessorRetry, RetriesCarryTheFailureAndMaySucceed) {
    ProcessorHarness h;
    // The cut comes after the head: a connection that dies before any answer
    // is retried by libcurl itself.
    h.script({reply(200, kBadBody), broken_off(reply(200, "{\"errno\": 0}"), Cut::reset, 4),
              reply(200, "{\"errno\": 0}")});
    auto processor = h.make();
    ASSERT_EQ(0, processor->start());
    wait_handled(h, *processor, 1);
    skip_retry_wait(h, milliseconds(3000));
    wait_handled(h, *processor, 2);
    EXPECT_TRUE(h.reports.reports().empty());
    skip_retry_wait(h, milliseconds(6000));
    ASSERT_TRUE(h.reports.wait_for(1));

    std::vector<UrlContext> contexts = processor->contexts();
    ASSERT_EQ(3u, contexts.size());
    EXPECT_EQ(0, contexts[0].retry);
    EXPECT_EQ(200, contexts[0].http_code);
    EXPECT_EQ(0, contexts[0].network_code);
    EXPECT_EQ(1, contexts[1].retry);
    EXPECT_EQ(200, contexts[1].http_code);
    EXPECT_EQ(0, contexts[1].network_code);
    // The reset connection ended the transfer with a code of its own.
    EXPECT_EQ(2, contexts[2].retry);
    EXPECT_EQ(200, contexts[2].http_code);
    EXPECT_NE(0, contexts[2].network_code);

    std::vector<Report> reports = h.reports.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0, reports[0].error);
    EXPECT_EQ("{\"errno\": 0}", reports[0].result.get<std::string>("body"));
}

TEST(BaseProcessorRetry, ASuccessClaimedForAFailedTransferIsRefused) {
    ProcessorHarness h;
    h.script({reply(502, "{\"errno\": 0}")});
    auto processor = h.make();
    processor->claim_success = true;
    ASSERT_EQ(0, processor->start());
    ASSERT_TRUE(h.reports.wait_for(1));
    wait_handled(h, *processor, 1);
    std::vector<Report> reports = h.reports.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(99998, reports[0].error);
    EXPECT_TRUE(reports[0].result.empty());
    EXPECT_TRUE(h.capture.contains("ASSERT FAIL @ src/base/processor/base_processor.cpp("));
}

TEST(BaseProcessorRetry, SubChunkedModeFailsAtOnce) {
    ProcessorHarness h;
    h.script({reply(200, kBadBody)});
    auto processor = h.make();
    processor->sub_chunked = true;
    ASSERT_EQ(0, processor->start());
    ASSERT_TRUE(h.reports.wait_for(1));
    skip_retry_wait(h, seconds(7));
    EXPECT_EQ(1u, h.engine.server.requests().size());
    std::vector<Report> reports = h.reports.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(99998, reports[0].error);
    ASSERT_EQ(1u, reports[0].result.size());
    EXPECT_EQ("true", reports[0].result.get<std::string>("sub_chunked"));
}

TEST(BaseProcessorRetry, ARestartThatFailsReports1200000OnTheWorkerQueue) {
    ProcessorHarness h;
    h.script({reply(200, kBadBody)});
    auto processor = h.make();
    processor->url_attempts_allowed = 1;
    ASSERT_EQ(0, processor->start());
    wait_handled(h, *processor, 1);
    skip_retry_wait(h, milliseconds(3000));
    ASSERT_TRUE(h.reports.wait_for(1));
    std::vector<Report> reports = h.reports.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(1200000, reports[0].error);
    EXPECT_TRUE(reports[0].result.empty());
    EXPECT_EQ(queue_thread(Queue::worker), reports[0].thread);
    EXPECT_EQ(1u, h.engine.server.requests().size());
}

// ---- Start, stop and what a request carries ---------------------------------------

TEST(BaseProcessorRequests, TheRequestCarriesTheSessionAndAStartRunsOnce) {
    ProcessorHarness h;
    h.script({silence()});
    auto processor = h.make();
    EXPECT_EQ(0, processor->stop());
    ASSERT_EQ(0, processor->start());
    EXPECT_TRUE(processor->is_request_in_flight());
    EXPECT_EQ(1, processor->start());
    ASSERT_TRUE(h.engine.server.wait_for_requests(1, seconds(15)));

    RecordedRequest request = h.engine.server.requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ(" ", request.body);
    EXPECT_EQ("agent/1.0", request.header("User-Agent"));
    EXPECT_NE(std::string::npos, request.header("Cookie").find("BDUSS=COOKIE_ONE_SECRET"));
    EXPECT_EQ(40u, query_value("?" + request.query, "rand").size());
    EXPECT_EQ(std::string::npos, request.query.find("PROXY"));
    ASSERT_TRUE(h.capture.wait_for("BaseProcessor::start url = http://127.0.0.1:"));
    EXPECT_TRUE(h.capture.contains("&rand=***&time="));
    EXPECT_TRUE(h.capture.contains("param=  cookie=7"));

    // The cancelled request's completion comes with a stale id: no report.
    EXPECT_EQ(0, processor->stop());
    EXPECT_FALSE(processor->is_request_in_flight());
    ASSERT_TRUE(h.capture.wait_for("ASSERT FAIL @ src/base/processor/base_processor.cpp("));
    skip_retry_wait(h, seconds(7));
    EXPECT_TRUE(h.reports.reports().empty());
    EXPECT_EQ(1u, h.engine.server.requests().size());
}

TEST(BaseProcessorRequests, EmptyUrlSendsNothing) {
    ProcessorHarness h;
    h.script({reply(200, "{\"errno\": 0}")});
    auto processor = h.make();
    processor->url_attempts_allowed = 0;
    EXPECT_EQ(1, processor->start());
    EXPECT_FALSE(processor->is_request_in_flight());
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_TRUE(h.engine.server.requests().empty());
}

// A stop leaves a scheduled retry to run; when the owner has started again
// meanwhile, the retry gives way to the request in flight, which alone reports.
TEST(BaseProcessorRequests, StopLeavesAScheduledRetryToRun) {
    struct Case {
        const char* name;
        bool start_again;
    };
    const Case cases[] = {
        {"stopped", false},
        {"stopped and started again", true},
    };
    ProcessorHarness h;
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer after the stop is slow, so the retry's turn comes while
        // the new request is still out.
        Reply slow = reply(200, "{\"errno\": 0}");
        slow.delay = milliseconds(1500);
        h.script({reply(200, kBadBody), slow});
        auto processor = h.make();
        size_t before = h.reports.reports().size();
        ASSERT_EQ(0, processor->start());
        wait_handled(h, *processor, ++requests);
        EXPECT_EQ(0, processor->stop());
        if (c.start_again) {
            ASSERT_EQ(0, processor->start());
            ASSERT_TRUE(h.engine.server.wait_for_requests(requests + 1, seconds(15)));
        }
        skip_retry_wait(h, milliseconds(3000));
        wait_handled(h, *processor, ++requests);
        EXPECT_EQ(0, sole_report_after(h, before, requests).error);
    }
}

// ---- Who holds a processor ----------------------------------------------------------

TEST(BaseProcessorLifetime, AFinishedProcessorLivesOneMoreSecondThenGoesOnTheWorkerQueue) {
    ProcessorHarness h;
    h.script({reply(200, "{\"errno\": 0}")});
    boost::shared_ptr<ScriptedProcessor> owner;
    std::shared_ptr<ScriptedProcessor::Death> death;
    std::atomic<bool> alive_in_callback(false);
    auto record = h.reports.callback();
    owner.reset(new ScriptedProcessor(9, [&](long long cookie, int error, const boost::property_tree::ptree& result) {
        // The owner lets go inside the callback.
        owner.reset();
        alive_in_callback = !death->dead;
        return record(cookie, error, result);
    }));
    death = owner->death;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(0, owner->start());
    ASSERT_TRUE(h.reports.wait_for(1));
    EXPECT_TRUE(alive_in_callback);
    ASSERT_TRUE(wait_until([&] { return death->dead.load(); }, seconds(15)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(1000));
    EXPECT_EQ(queue_thread(Queue::worker), death->thread);
}

TEST(BaseProcessorLifetime, AProcessorNobodyHoldsIsFreedWithItsPendingRetry) {
    ProcessorHarness h;
    h.script({reply(200, kBadBody)});
    boost::shared_ptr<ScriptedProcessor> processor = h.make();
    auto death = processor->death;
    ASSERT_EQ(0, processor->start());
    wait_handled(h, *processor, 1);
    processor.reset();
    ASSERT_TRUE(wait_until([&] { return death->dead.load(); }, seconds(15)));
    skip_retry_wait(h, seconds(10));
    EXPECT_EQ(1u, h.engine.server.requests().size());
    EXPECT_TRUE(h.reports.reports().empty());
}


// Records where it went; nothing else of a processor takes part in its hold.
class HeldProcessor : public base::RetryBase {
public:
    explicit HeldProcessor(std::shared_ptr<ScriptedProcessor::Death> death) : _death(std::move(death)) {}
    ~HeldProcessor() override {
        _death->thread = std::this_thread::get_id();
        _death->dead = true;
    }
    void on_again_arrived(int, std::string&) override {}

private:
    std::shared_ptr<ScriptedProcessor::Death> _death;
};

TEST(BaseProcessorLifetime, AHoldEndsWhenItsSecondPassesOrWhenTheQueuesStop) {
    const struct {
        const char* name;
        bool stop_within_hold;
    } cases[] = {
        {"the queues run on: freed on the worker queue", false},
        {"the queues stop within the second: freed by the stop", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queues = std::make_unique<QueuesRunning>();
        boost::shared_ptr<boost::asio::io_context> worker =
            base::messageloop::message_loop_manager()->get_worker_ios();
        auto death = std::make_shared<ScriptedProcessor::Death>();
        boost::shared_ptr<HeldProcessor> processor(new HeldProcessor(death));
        // While the worker is held, the hold cannot end by its timer.
        QueueHold hold(Queue::worker);
        ASSERT_EQ(0, processor->lazy_release());
        // A call within the second leaves the one hold in place.
        ASSERT_EQ(0, processor->lazy_release());
        processor.reset();
        EXPECT_FALSE(death->dead);
        if (!c.stop_within_hold) {
            hold.release();
            ASSERT_TRUE(wait_until([&] { return death->dead.load(); }));
            EXPECT_EQ(queue_thread(Queue::worker), death->thread);
            continue;
        }
        std::thread::id stopper_id;
        std::thread stopper([&] {
            stopper_id = std::this_thread::get_id();
            queues.reset();
        });
        // Let the worker go only once it is told to stop, so the hold's wait
        // is dropped unrun.
        EXPECT_TRUE(wait_until([&] { return worker->stopped(); }));
        hold.release();
        stopper.join();
        EXPECT_TRUE(death->dead);
        EXPECT_EQ(stopper_id, death->thread);
    }
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
