#ifndef LUMIVEX_TESTS_SUPPORT_HTTP_ENGINE_HARNESS_H
#define LUMIVEX_TESTS_SUPPORT_HTTP_ENGINE_HARNESS_H

// The HTTP engine against the loopback server: the four queues, a test PKI
// whose CA is the engine's bundle, a started server, and a recorder of every
// callback a request gets.
//
//   EngineHarness h;                        // starts queues, server, engine
//   h.server.route("/x", reply(200, "hi"));
//   int id = 0;
//   h.engine->download_to_memory(h.server.https_url("/x"), "", {}, h.recorder.callback(), &id);
//   ASSERT_TRUE(h.recorder.wait_done(id));
//   EXPECT_EQ("hi", h.recorder.outcome(id).body);

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/http/http_engine.h"
#include "base/seams_for_testing.h"
#include "support/log_capture.h"
#include "support/loopback/loopback_http_server.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

// What one request was told, in the order it was told.
struct RequestOutcome {
    int connecting = 0;
    int header_calls = 0;
    std::map<std::string, std::string> last_headers;
    std::vector<std::string> chunks;
    int completions = 0;
    int result = -1;
    int http_code = 0;
    int curl_code = 0;
    int local_error = 0;
    std::string body;
    // Read through get_response_header while complete ran.
    std::string content_type;
    bool all_on_network_queue = true;
    // Callbacks that came after the completion.
    int after_complete = 0;
};

// How a sub-chunked request's consumer acknowledges each sub-chunk.
enum class Consumer { fast, slow, never };

class RequestRecorder {
public:
    RequestRecorder();
    ~RequestRecorder();

    // Callbacks that record into this recorder. Sub-chunks are acknowledged
    // as `consumer` says (slow: after `slow_delay`, from another thread).
    quendra::drovik::base::http::HttpTaskCallback callback(Consumer consumer = Consumer::fast);
    // complete throws after recording.
    quendra::drovik::base::http::HttpTaskCallback throwing_callback();

    bool wait_done(int id, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    bool wait_chunks(int id, size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    RequestOutcome outcome(int id);
    size_t completed_count();

    std::chrono::milliseconds slow_delay{30};

private:
    void record(int id, const std::function<void(RequestOutcome&)>& change);
    void resume_later(int id);
    void resumer_loop();

    std::mutex _mutex;
    std::condition_variable _cv;
    std::map<int, RequestOutcome> _outcomes;
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> _resumes;
    bool _stop = false;
    std::thread _resumer;
};

class EngineHarness {
public:
    // With tls_name, the server also serves HTTPS with that certificate; the
    // resource folder holds the test CA as the engine's bundle. Without
    // start_now the engine waits for start_engine(), for a test that first
    // sets what the engine reads when it starts (settings with the server's ports).
    explicit EngineHarness(ServerName tls_name = ServerName::all_names, bool start_now = true);
    ~EngineHarness();

    void start_engine();

    QueuesRunning queues;
    TempDir dir;
    TestPki pki;
    base::seams::ScopedResourceDir resources;
    LoopbackHttpServer server;
    boost::shared_ptr<quendra::drovik::base::http::HttpEngine> engine;
    RequestRecorder recorder;
};

}  // namespace quendra::drovik::lumivex::test

#endif
