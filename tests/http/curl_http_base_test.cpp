// The synchronous HTTP base class against the loopback server: requests of
// one object one after another, stopping, progress, limits and the proxy
// it shares with the engine.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/curl_http_base.h"
#include "base/http/http_engine.h"
#include "base/http/http_engine_defs.h"
#include "support/http_engine_harness.h"
#include "support/loopback/loopback_proxy.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
namespace network = quendra::drovik::base::network;
using Clock = std::chrono::steady_clock;

// What a client application's subclass does: it names the URL and the body,
// and may switch progress reporting or libcurl's diagnostics on.
class Client : public network::CurlHttpBase {
public:
    std::string get_url() override { return url; }
    std::string get_param() override { return param; }
    int on_progress(double total, double now, double up_total, double up_now) override {
        ++progress_calls;
        return own_progress ? 0 : CurlHttpBase::on_progress(total, now, up_total, up_now);
    }
    size_t on_body_write(char* data, size_t length) override {
        body_writes += 1;
        return CurlHttpBase::on_body_write(data, length);
    }
    void progress(bool on) { curl_easy_setopt(curl_handle(), CURLOPT_NOPROGRESS, on ? 0L : 1L); }
    void verbose() { curl_easy_setopt(curl_handle(), CURLOPT_VERBOSE, 1L); }

    std::string url;
    std::string param;
    bool own_progress = false;
    std::atomic<int> progress_calls{0};
    std::atomic<int> body_writes{0};
};

TEST(CurlHttpBase, OneObjectSendsGetPostAndGetAgainEachWithAFreshBodyAndHeaders) {
    EngineHarness h;
    h.server.route("/echo", echo_body());
    h.server.route("/first", reply(200, "first body", {{"X-First", "1"}, {"Content-Type", "text/plain"}}));
    Client client;
    ASSERT_TRUE(client.initialize());
    struct Row {
        const char* path;
        std::string param;
        const char* method;
        std::string body;
    } rows[] = {
        {"/first", "", "GET", "first body"},
        {"/echo", "abc", "POST", "abc"},
        // No body after one with a body: a GET again, not a POST of nothing.
        {"/echo", "", "GET", ""},
    };
    size_t served = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + std::string(" ") + row.path);
        client.url = h.server.https_url(row.path);
        client.param = row.param;
        ASSERT_TRUE(client.start());
        EXPECT_EQ(200, client.get_http_code());
        EXPECT_EQ(row.body, client.get_server_response());
        const std::vector<RecordedRequest> requests = h.server.requests();
        ASSERT_EQ(++served, requests.size());
        EXPECT_EQ(row.method, requests.back().method);
        EXPECT_EQ(row.param, requests.back().body);
        EXPECT_EQ(row.param.empty() ? "" : std::to_string(row.param.size()), requests.back().header("Content-Length"));
    }
    // Headers are the last response's only.
    EXPECT_EQ("", client.get_response_header("x-first"));
    client.url = h.server.https_url("/first");
    client.param.clear();
    ASSERT_TRUE(client.start());
    EXPECT_EQ(" text/plain\r\n", client.get_response_header("content-type"));
    EXPECT_EQ(" 1\r\n", client.get_response_header("x-first"));
    EXPECT_EQ("", client.get_response_header("Content-Type"));
    client.uninitialize();
}

TEST(CurlHttpBase, HeaderLinesAndCookiesReachTheServer) {
    EngineHarness h;
    h.server.route("/h", reply(200, "ok"));
    Client client;
    EXPECT_FALSE(client.set_cookies({"a=1"}));
    ASSERT_TRUE(client.initialize());
    EXPECT_TRUE(client.add_header("X-B: 2"));
    EXPECT_TRUE(client.add_header("X-A: 1"));
    EXPECT_TRUE(client.add_header("X-A: 1"));
    EXPECT_FALSE(client.add_header(nullptr));
    EXPECT_TRUE(client.set_cookies({"old=0"}));
    EXPECT_TRUE(client.set_cookies({"a=1", "b=2"}));
    client.url = h.server.http_url("/h");
    ASSERT_TRUE(client.start());
    const RecordedRequest request = h.server.requests().back();
    EXPECT_EQ("1", request.header("X-A"));
    EXPECT_EQ("2", request.header("X-B"));
    EXPECT_EQ(1u, request.header_values("X-A").size());
    const std::string cookie = request.header("Cookie");
    EXPECT_NE(std::string::npos, cookie.find("a=1"));
    EXPECT_NE(std::string::npos, cookie.find("b=2"));
    EXPECT_EQ(std::string::npos, cookie.find("old=0"));
}

TEST(CurlHttpBase, StopEndsATransferMidBodyWithProgressReportingOnOrOff) {
    struct Row {
        const char* name;
        bool progress;
    } rows[] = {{"progress off", false}, {"progress on", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineHarness h;
        // Unstopped, the body takes 20 s to arrive.
        h.server.route("/slow", trickle(std::string(200 * 1000, 'x'), 100, std::chrono::milliseconds(10)));
        Client client;
        ASSERT_TRUE(client.initialize());
        client.own_progress = true;
        client.progress(row.progress);
        client.url = h.server.http_url("/slow");
        const Clock::time_point start = Clock::now();
        bool finished = true;
        std::thread runner([&] { finished = client.start(); });
        ASSERT_TRUE(wait_until([&] { return client.body_writes.load() > 0; }));
        EXPECT_TRUE(client.stop());
        runner.join();
        EXPECT_FALSE(finished);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
        EXPECT_LT(client.get_server_response().size(), 200u * 1000);
        EXPECT_EQ(row.progress, client.progress_calls.load() > 0);
    }
}

TEST(CurlHttpBase, ProgressReachesTheSubclassOnlyWhenSwitchedOnAndTheBaseAnswerAborts) {
    EngineHarness h;
    LogCapture capture;
    capture.install();
    h.server.route("/p", reply(200, std::string(100000, 'p')));
    struct Row {
        const char* name;
        bool progress;
        bool own_progress;
        bool finished;
    } rows[] = {
        {"off", false, false, true},
        {"on, the subclass answers", true, true, true},
        {"on, the base answers", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Client client;
        ASSERT_TRUE(client.initialize());
        client.progress(row.progress);
        client.own_progress = row.own_progress;
        client.url = h.server.http_url("/p");
        EXPECT_EQ(row.finished, client.start());
        EXPECT_EQ(row.progress, client.progress_calls.load() > 0);
    }
    EXPECT_TRUE(capture.wait_for("curl_easy_perform error[42]"));
}

TEST(CurlHttpBase, HandleLifecycleAndCallsWithoutAHandle) {
    EngineHarness h;
    h.server.route("/x", reply(200, "x"));
    Client client;
    client.url = h.server.http_url("/x");
    EXPECT_FALSE(client.start());
    EXPECT_EQ(0, client.get_http_code());
    EXPECT_EQ("", client.get_server_response());
    ASSERT_TRUE(client.initialize());
    EXPECT_FALSE(client.initialize());
    ASSERT_TRUE(client.start());
    client.uninitialize();
    EXPECT_EQ("", client.get_server_response());
    EXPECT_EQ(0, client.get_http_code());
    ASSERT_TRUE(client.initialize());
    ASSERT_TRUE(client.start());
    EXPECT_EQ("x", client.get_server_response());

    // No URL: the transfer fails, nothing else.
    client.url.clear();
    EXPECT_FALSE(client.start());

    // Left initialised: the destructor frees the handle (the leak check sees it).
    Client left;
    ASSERT_TRUE(left.initialize());
}

TEST(CurlHttpBase, BodyGrowsByStepsAndStopsAtTheCap) {
    QueuesRunning queues;
    Client client;
    ASSERT_TRUE(client.initialize());
    std::vector<char> chunk(1 << 20, 'b');
    EXPECT_EQ(10000u, client.on_body_write(chunk.data(), 10000));
    EXPECT_EQ(std::string(10000, 'b'), client.get_server_response());
    uint64_t total = 10000;
    while (total + chunk.size() <= http::kHttpMaxBodySize) {
        ASSERT_EQ(chunk.size(), client.on_body_write(chunk.data(), chunk.size()));
        total += chunk.size();
    }
    EXPECT_EQ(0u, client.on_body_write(chunk.data(), chunk.size()));
    EXPECT_EQ(total, client.get_server_response().size());
    EXPECT_EQ(0u, client.on_body_write(nullptr, 10));
}

TEST(CurlHttpBase, TakesTheEngineProxyAndLogsNoCredentialOrCookie) {
    EngineHarness h;
    LogCapture capture;
    capture.install();
    const std::string user = "base user";
    const std::string password = "base%pass:word";
    LoopbackProxy proxy(ProxyKind::http, user, password);
    proxy.start();
    ASSERT_EQ(0, h.engine->set_proxy(1, "127.0.0.1", proxy.port(), user, password));
    h.server.route("/via", reply(200, "proxied", {{"Set-Cookie", "session=COOKIE-SECRET; Path=/"}}));
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "https through CONNECT" : "http");
        Client client;
        ASSERT_TRUE(client.initialize());
        client.verbose();
        EXPECT_TRUE(client.set_cookies({"sent=COOKIE-OUT"}));
        client.url = https ? h.server.https_url("/via") : h.server.http_url("/via");
        ASSERT_TRUE(client.start());
        EXPECT_EQ("proxied", client.get_server_response());
        ASSERT_FALSE(proxy.visits().empty());
        EXPECT_TRUE(proxy.visits().back().authorized);
        EXPECT_EQ(https ? "CONNECT" : "GET", proxy.visits().back().method);
    }
    drain_queues();
    EXPECT_TRUE(capture.contains("Proxy-Authorization: [redacted]"));
    EXPECT_TRUE(capture.contains("CurlHttpBase::header_write_callback text=[Set-Cookie]"));
    EXPECT_EQ("", capture.line_with_secret({password, basic_credentials(user, password), "COOKIE-SECRET", "COOKIE-OUT"}));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
