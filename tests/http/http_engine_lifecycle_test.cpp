// The engine's threads and timers over its life: the thread limit and the
// retry of a refused start, timers across a restart of the message loop, and
// a process that exits while task threads still run.

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include <gtest/gtest.h>

#include "base/http/http_engine.h"
#include "base/message_loop.h"
#include "base/seams_for_testing.h"
#include "support/http_engine_harness.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
namespace messageloop = quendra::drovik::base::messageloop;
namespace seams = quendra::drovik::base::seams;
using std::chrono::milliseconds;

// Requests among `ids` whose transfer has started on a task thread.
template <size_t N>
int connecting_count(RequestRecorder& recorder, const int (&ids)[N]) {
    int connecting = 0;
    for (int id : ids) {
        connecting += recorder.outcome(id).connecting;
    }
    return connecting;
}

TEST(HttpEngineLifecycle, HolderCreatesOneEngine) {
    QueuesRunning queues;
    EXPECT_EQ(0, http::g_object_http_engine.initialize());
    boost::shared_ptr<http::HttpEngine> first = http::g_object_http_engine.get();
    ASSERT_TRUE(first);
    EXPECT_EQ(0, http::g_object_http_engine.initialize());
    EXPECT_EQ(first, http::g_object_http_engine.get());
    EXPECT_EQ(1, http::g_object_http_engine.count());
}

TEST(HttpEngineLifecycle, AtMostFourTaskThreadsAndAFifthTaskWaitsForOne) {
    EngineHarness h;
    h.server.route("/silent", silence());
    ASSERT_EQ(0, h.engine->set_timeout(5, 1, 100));
    const char* hosts[] = {"127.0.0.1", "localhost", "a.localhost", "b.localhost", "c.localhost"};
    for (const char* host : hosts) {
        ASSERT_EQ(0, h.engine->predefine(host, h.server.http_port()));
    }
    EXPECT_EQ(0, h.engine->predefine(hosts[0], h.server.http_port()));
    EXPECT_EQ(7, h.engine->predefine(hosts[0], 0));
    EXPECT_EQ(7, h.engine->predefine("", 80));
    ASSERT_TRUE(wait_until([&] { return h.engine->thread_count_for_testing() == 0; }));

    int ids[5];
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/silent", hosts[i]), "", {},
                                                  h.recorder.callback(), &ids[i]));
    }
    ASSERT_TRUE(wait_until([&] { return connecting_count(h.recorder, ids) == 4; }));
    EXPECT_EQ(4u, h.engine->thread_count_for_testing());
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(0, h.recorder.outcome(ids[4]).connecting);
    EXPECT_LE(h.engine->thread_count_for_testing(), 4u);
    // Once a thread has idled out, the retry timer gives the fifth task one.
    // That takes the first time-outs, up to a retry period and the fifth's own
    // time-out, about 4 s; the bound leaves room for a slow, loaded machine.
    for (int id : ids) {
        ASSERT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(30)));
        EXPECT_EQ(1, h.recorder.outcome(id).connecting);
        EXPECT_EQ(28, h.recorder.outcome(id).curl_code);
    }
    EXPECT_TRUE(wait_until([&] { return h.engine->thread_count_for_testing() == 0; }));
}

TEST(HttpEngineLifecycle, TimersKeepFiringAfterTheMessageLoopRestarts) {
    for (bool request_after : {true, false}) {
        SCOPED_TRACE(request_after ? "a request after the restart" : "no request after the restart");
        // Waits armed from now on notice a moved clock.
        seams::ScopedClockOffset clock;
        clock.advance(milliseconds(0));
        EngineHarness h;
        h.server.route("/ok", reply(200, "ok"));
        messageloop::uninitialize();
        ASSERT_TRUE(messageloop::initialize());
        RequestRecorder recorder;
        if (request_after) {
            int id = 0;
            ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/ok"), "", {}, recorder.callback(), &id));
            ASSERT_TRUE(recorder.wait_done(id));
        }
        // The timers come back on the new worker queue at once, with or without a request.
        ASSERT_TRUE(drain_queues());
        const uint64_t before = h.engine->free_resource_sweeps_for_testing();
        clock.advance(std::chrono::seconds(31));
        EXPECT_TRUE(wait_until([&] { return h.engine->free_resource_sweeps_for_testing() > before; },
                               std::chrono::seconds(30)));
        // The sweep runs on the network queue while the worker queue re-arms
        // the repeating timer once the action that posted it returns: a clock
        // moved before that re-arming would be measured into the next period.
        ASSERT_TRUE(drain_queue(Queue::worker));
        clock.advance(std::chrono::seconds(31));
        EXPECT_TRUE(wait_until([&] { return h.engine->free_resource_sweeps_for_testing() > before + 1; },
                               std::chrono::seconds(30)));
        // No callback may reach the local recorder once it goes.
        messageloop::uninitialize();
    }
}

TEST(HttpEngineLifecycle, ATaskWaitingForAThreadGetsOneAfterTheMessageLoopRestarts) {
    EngineHarness h;
    h.server.route("/silent", silence());
    h.server.route("/ok", reply(200, "ok"));
    // No overall time-out: the silent transfers hold their threads until they
    // are cancelled, so the fifth request is sure to wait. Were a thread free,
    // the request would finish at once and its completion, posted while the
    // loop is down, would be dropped with the old queues.
    ASSERT_EQ(0, h.engine->set_timeout(5, 0, 100));
    const char* hosts[] = {"127.0.0.1", "localhost", "a.localhost", "b.localhost", "c.localhost"};
    for (const char* host : hosts) {
        ASSERT_EQ(0, h.engine->predefine(host, h.server.http_port()));
    }
    int ids[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/silent", hosts[i]), "", {},
                                                  h.recorder.callback(), &ids[i]));
    }
    // A thread count of four alone proves nothing: predefining starts short
    // threads of its own. Four transfers in flight hold all four threads.
    ASSERT_TRUE(wait_until([&] { return connecting_count(h.recorder, ids) == 4; }));
    int waiting = 0;
    RequestRecorder recorder;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/ok", hosts[4]), "", {}, recorder.callback(), &waiting));
    // The retry timer was armed on the worker queue that goes now.
    messageloop::uninitialize();
    ASSERT_TRUE(messageloop::initialize());
    EXPECT_EQ(0, recorder.outcome(waiting).connecting);
    for (int id : ids) {
        EXPECT_EQ(0, h.engine->cancel_request(id));
    }
    // A working engine answers within a retry period of the cancels; a lost
    // retry never does, so the wide bound only absorbs a slow, loaded machine.
    EXPECT_TRUE(recorder.wait_done(waiting, std::chrono::seconds(30)));
    EXPECT_EQ("ok", recorder.outcome(waiting).body);
    // No callback may reach the local recorder once it goes.
    messageloop::uninitialize();
}

TEST(HttpEngineLifecycle, ShuttingDownCompletesEveryRequestInFlight) {
    EngineHarness h;
    h.server.route("/silent", silence());
    std::vector<std::string> frames;
    for (int i = 0; i < 6; ++i) {
        frames.push_back("frame " + std::to_string(i));
    }
    h.server.route("/frames", reply(200, length_prefixed_frames(frames)));
    int silent = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/silent"), "", {}, h.recorder.callback(), &silent));
    int held = 0;
    ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.http_url("/frames"), "{}", "", {},
                                                      h.recorder.callback(Consumer::never), true, &held));
    ASSERT_TRUE(wait_until([&] { return h.recorder.outcome(silent).connecting == 1; }));
    ASSERT_TRUE(h.recorder.wait_chunks(held, 1));
    h.engine->uninitialize();
    // The transfer is stopped and the sub-chunks nobody will fetch any more are dropped.
    ASSERT_TRUE(h.recorder.wait_done(silent, std::chrono::seconds(5)));
    EXPECT_EQ(1, h.recorder.outcome(silent).result);
    EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, h.recorder.outcome(silent).curl_code);
    ASSERT_TRUE(h.recorder.wait_done(held, std::chrono::seconds(5)));
    EXPECT_EQ(1, h.recorder.outcome(held).result);
    EXPECT_EQ(1, h.recorder.outcome(held).completions);
    EXPECT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
    EXPECT_EQ(0u, h.engine->thread_count_for_testing());
}

TEST(HttpEngineLifecycle, LoopsThatEndAfterEveryRequestHandTheTaskOverCleanly) {
    // No idle wait: each loop ends as soon as a pass finds nothing to do, and
    // the next command starts a new one while the old thread is still leaving.
    EngineHarness h;
    h.server.route("/n", reply(200, "n"));
    ASSERT_EQ(0, h.engine->set_timeout(12, 36, 0));
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<int> ids;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                int id = 0;
                if (h.engine->download_to_memory(h.server.http_url("/n"), "", {}, h.recorder.callback(), &id) != 0) {
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ids.push_back(id);
                }
                h.recorder.wait_done(id);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_EQ(160u, ids.size());
    for (int id : ids) {
        ASSERT_TRUE(h.recorder.wait_done(id));
        EXPECT_EQ(0, h.recorder.outcome(id).result);
        EXPECT_EQ(1, h.recorder.outcome(id).completions);
    }
    EXPECT_TRUE(wait_until([&] { return h.engine->thread_count_for_testing() == 0; }));
}

TEST(HttpEngineLifecycle, ProcessExitsCleanlyWithTaskThreadsAlive) {
    EXPECT_EXIT(
        {
            boost::shared_ptr<http::HttpEngine> engine;
            {
                EngineHarness h;
                h.server.route("/ok", reply(200, "ok"));
                h.server.route("/silent", silence());
                int id = 0;
                h.engine->download_to_memory(h.server.https_url("/ok"), "", {}, h.recorder.callback(), &id);
                h.recorder.wait_done(id);
                h.engine->download_to_memory(h.server.https_url("/silent"), "", {}, h.recorder.callback(), &id);
                wait_until([&] { return h.recorder.outcome(id).connecting == 1; });
                engine = h.engine;
                // The test's own server and queues go; the engine's thread stays in its transfer or idle wait.
            }
            if (engine->thread_count_for_testing() != 1) {
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
