/*
 * Checks the path of an internal log line from internal_log, through the worker queue, to
 * whichever callback is installed. Most tests start the queues with QueuesRunning, install a
 * LogCapture, log, and then wait for a known line before judging what arrived. Delivery happens on
 * another thread, so a check that something did not arrive needs a later line or drain_queues
 * first. The two free callbacks count their calls in atomics shared by the whole program, which is
 * why tests reset them before use.
 */
#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

#include "base/exit_manager.h"
#include "base/message_loop.h"
#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

namespace {

std::atomic<int> g_other_calls(0);
void other_callback(LogClass, const char*) { ++g_other_calls; }

// Counts before it throws, so a test can tell how often the callback was entered even though no
// call returns normally.
std::atomic<int> g_throwing_calls(0);
void throwing_callback(LogClass, const char*) {
    ++g_throwing_calls;
    throw std::runtime_error("client callback failed");
}

}  // namespace

// The late line acts as a marker: once it has arrived, an early line that had been kept would have
// been delivered too, so its absence means something.
TEST(InternalLog, LinesBeforeAnyCallbackAreNotKept) {
    QueuesRunning queues;
    EXPECT_EQ(0, internal_log(64, "early line %d", 1));
    LogCapture capture;
    capture.install();
    internal_log(32, "late line");
    ASSERT_TRUE(capture.wait_for("late line"));
    EXPECT_FALSE(capture.contains("early line"));
}

TEST(InternalLog, DeliveredOnWorkerThreadCutAt2047Characters) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    std::string long_text(5000, 'x');
    EXPECT_EQ(0, internal_log(48, "%s", long_text.c_str()));
    ASSERT_TRUE(capture.wait_for_count(1));
    auto lines = capture.lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(48, lines[0].level);
    EXPECT_EQ(std::string(2047, 'x'), lines[0].text);
    EXPECT_NE(std::this_thread::get_id(), lines[0].thread);
}

// The cut at 2047 bytes falls at every place inside a character in turn;
// the line always ends at the character boundary before it.
TEST(InternalLog, ALongMultibyteLineIsCutAtACharacterBoundary) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    // Characters of two, three and four bytes. With one prefix length per byte of the character
    // this gives 2 + 3 + 4 = 9 lines.
    const std::vector<std::string> characters = {"\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"};
    std::vector<std::string> expected;
    for (const std::string& character : characters) {
        for (size_t prefix = 0; prefix < character.size(); ++prefix) {
            std::string text(prefix, 'x');
            while (text.size() < 3000) {
                text += character;
            }
            internal_log(48, "%s", text.c_str());
            // Whole characters that fit after the prefix, by integer division. For three bytes and
            // prefix 2: (2047 - 2) / 3 = 681 characters, 2043 bytes, so 2045 bytes are kept. With
            // prefix 1 it is 682 characters and exactly 2047 bytes.
            expected.push_back(text.substr(0, prefix + (2047 - prefix) / character.size() * character.size()));
        }
    }
    ASSERT_TRUE(capture.wait_for_count(expected.size()));
    auto lines = capture.lines();
    ASSERT_EQ(expected.size(), lines.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], lines[i].text);
        EXPECT_TRUE(base::util::is_valid_utf8(lines[i].text));
    }
}

TEST(InternalLog, OrderKeptPerProducerAcrossThreads) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    const int producers = 4;
    const int per_producer = 200;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([p] {
            for (int i = 0; i < per_producer; ++i) {
                internal_log(16, "producer %d line %d", p, i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_TRUE(capture.wait_for_count(producers * per_producer));
    std::map<int, int> next;
    std::thread::id worker = capture.lines().front().thread;
    for (const auto& line : capture.lines()) {
        int p = -1, i = -1;
        // sscanf returns the number of fields it converted, so 2 also proves that the line was not
        // mixed with another one.
        ASSERT_EQ(2, sscanf(line.text.c_str(), "producer %d line %d", &p, &i)) << line.text;
        EXPECT_EQ(next[p], i) << "producer " << p;
        next[p] = i + 1;
        EXPECT_EQ(worker, line.thread);
    }
}

TEST(InternalLog, ReplacingAndRemovingTheCallback) {
    QueuesRunning queues;
    LogCapture capture;
    g_other_calls = 0;
    set_internal_log_callback(&other_callback);
    internal_log(64, "to a");
    // other_callback offers nothing to wait on, so the queue is drained before the counter is
    // read.
    drain_queues();
    EXPECT_EQ(1, g_other_calls.load());

    capture.install();
    internal_log(64, "to b");
    ASSERT_TRUE(capture.wait_for("to b"));
    EXPECT_EQ(1, g_other_calls.load());

    set_internal_log_callback(nullptr);
    internal_log(64, "to nobody");
    drain_queues();
    EXPECT_FALSE(capture.contains("to nobody"));
}

TEST(InternalLog, CallbackReplacedWhileLinesQueuedReceivesThem) {
    QueuesRunning queues;
    LogCapture capture;
    set_internal_log_callback(&other_callback);
    g_other_calls = 0;
    // The worker queue is held so that the line is still waiting when the callback changes.
    // Without the hold it could reach other_callback first and the test would depend on timing.
    QueueHold hold(Queue::worker);
    internal_log(64, "queued line");
    capture.install();
    hold.release();
    ASSERT_TRUE(capture.wait_for("queued line"));
    EXPECT_EQ(0, g_other_calls.load());
}

TEST(InternalLog, AThrowingCallbackDoesNotFeedItself) {
    // A line about the failure would go to the same callback, fail again,
    // and so on for ever.
    QueuesRunning queues;
    LogCapture capture;
    g_throwing_calls = 0;
    set_internal_log_callback(&throwing_callback);
    internal_log(64, "first");
    drain_queues();
    // The first drain lets the failing call happen; the second gives a line queued by that failure
    // time to run as well. A callback that fed itself would push the count past 1.
    drain_queues();
    EXPECT_EQ(1, g_throwing_calls.load());
    capture.install();
    internal_log(64, "after");
    ASSERT_TRUE(capture.wait_for("after"));
}

TEST(InternalLog, NothingDeliveredWhileQueuesAreDown) {
    LogCapture capture;
    capture.install();
    EXPECT_EQ(0, internal_log(64, "nobody hears this"));
    {
        // The queues live only inside this block. The line logged before it must not turn up once
        // they start, which the arrival of the later line makes checkable.
        QueuesRunning queues;
        internal_log(64, "heard");
        ASSERT_TRUE(capture.wait_for("heard"));
    }
    EXPECT_FALSE(capture.contains("nobody hears this"));
}

TEST(InternalLog, SilentOnceExitFlagIsSetAndLogsAgainAfterCompletedStop) {
    LogCapture capture;
    capture.install();
    ASSERT_TRUE(base::messageloop::initialize());
    auto exit_manager = base::ExitManager::get_instance();
    // No uninitialize follows the initialize above: clear() is expected both to set the exit flag
    // and to take the manager down, so QueuesRunning below makes a fresh start.
    exit_manager->clear();
    EXPECT_TRUE(exit_manager->is_exit());
    EXPECT_FALSE(base::messageloop::message_loop_manager());

    QueuesRunning queues;
    internal_log(64, "after restart");
    ASSERT_TRUE(capture.wait_for("after restart"));
}

TEST(InternalLog, LevelsOtherThanTheNamedOnesPassUnchanged) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    internal_log(200, "level 200");
    // Also the line waited for: being logged last, its arrival means the level 200 line is already
    // there.
    internal_log(-1, "level -1");
    ASSERT_TRUE(capture.wait_for("level -1"));
    auto lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(200, lines[0].level);
    EXPECT_EQ(-1, lines[1].level);
}

TEST(InternalLog, InstantReportCallbackLogsOnlyFailures) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    struct Case {
        // A curl error or an HTTP status of 500 is expected to log. A server code of 31045 with
        // HTTP 200 is not, so the server code alone does not count as a failure.
        int curl_code, server_code, http_code;
        bool logs;
    } cases[] = {{0, 0, 200, false}, {0, 31045, 200, false}, {7, 0, 200, true}, {0, 0, 500, true}};
    for (const auto& c : cases) {
        capture.clear();
        EXPECT_EQ(0, log_instant_report_callback(c.curl_code, c.server_code, c.http_code, "body"));
        // Logged after the call under test, so a failure line must stand before it. Two lines then
        // mean failure plus marker, and a silent case leaves the marker alone.
        internal_log(16, "marker");
        ASSERT_TRUE(capture.wait_for("marker"));
        auto lines = capture.lines();
        bool logged = lines.size() == 2 && lines[0].level == 64 &&
                      lines[0].text == "upload log instant report failed, curl_code[" + std::to_string(c.curl_code) +
                                           "], server_code[" + std::to_string(c.server_code) + "], http_code[" +
                                           std::to_string(c.http_code) + "], response[body]";
        EXPECT_EQ(c.logs, logged) << c.curl_code << "/" << c.http_code;
    }
    EXPECT_EQ(0, log_instant_report());
}

}  // namespace quendra::drovik::lumivex::test
