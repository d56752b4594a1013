// Speed caps, time-outs and the proxy of the engine: the setters and what a
// real transfer makes of them, through small HTTP and SOCKS5 proxies.

#include <chrono>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_engine.h"
#include "support/http_engine_harness.h"
#include "support/loopback/loopback_proxy.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int64_t recv_total(http::HttpEngine& engine) {
    int64_t value = -1;
    EXPECT_EQ(0, engine.get_total_recv_speed(&value));
    return value;
}

int64_t recv_channel(http::HttpEngine& engine) {
    int64_t value = -1;
    EXPECT_EQ(0, engine.get_channel_recv_speed(&value));
    return value;
}

TEST(HttpEngineTransferSettings, SpeedSettersStoreTotalsAndShareThemOut) {
    EngineHarness h;
    struct Row {
        int64_t total;
        int64_t stored;
    } rows[] = {{-5, 0}, {0, 0}, {1000, 1000}, {1, 1}, {int64_t(1) << 40, int64_t(1) << 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        EXPECT_EQ(0, h.engine->set_total_recv_speed(row.total));
        EXPECT_EQ(0, h.engine->set_total_send_speed(row.total));
        int64_t send_total = -1;
        int64_t send_channel = -1;
        EXPECT_EQ(0, h.engine->get_total_send_speed(&send_total));
        EXPECT_EQ(0, h.engine->get_channel_send_speed(&send_channel));
        EXPECT_EQ(row.stored, recv_total(*h.engine));
        EXPECT_EQ(row.stored, send_total);
        // With nothing running the whole total is every channel's cap.
        EXPECT_EQ(row.stored, recv_channel(*h.engine));
        EXPECT_EQ(row.stored, send_channel);
    }
    EXPECT_EQ(7, h.engine->get_total_recv_speed(nullptr));
    EXPECT_EQ(7, h.engine->get_channel_recv_speed(nullptr));
    EXPECT_EQ(7, h.engine->get_total_send_speed(nullptr));
    EXPECT_EQ(7, h.engine->get_channel_send_speed(nullptr));
}

TEST(HttpEngineTransferSettings, ProxySettingsAreCheckedByKindBeforeAnythingIsStored) {
    EngineHarness h;
    ASSERT_EQ(0, h.engine->set_proxy(1, "proxy.example", 8080, "u", "p"));
    struct Row {
        const char* name;
        int type;
        const char* host;
        int port;
        const char* user;
        const char* password;
        int code;
    } rows[] = {
        {"unknown kind", 4, "h", 1, "", "", 7},
        {"negative kind", -1, "h", 1, "", "", 7},
        {"none with a port", 0, "", 1, "", "", 7},
        {"none with a host", 0, "h", 0, "", "", 7},
        {"none with a user", 0, "", 0, "u", "", 7},
        {"http without a port", 1, "h", 0, "", "", 7},
        {"http without a host", 1, "", 80, "", "", 7},
        {"socks5 without a port", 3, "h", 0, "u", "p", 7},
        {"socks4 with a user", 2, "h", 1080, "u", "", 7},
        {"socks4 with a password", 2, "h", 1080, "", "p", 7},
        {"socks4 without a host", 2, "", 1080, "", "", 7},
        {"socks4 without a port", 2, "h", 0, "", "", 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.code, h.engine->set_proxy(row.type, row.host, row.port, row.user, row.password));
        int type = -1;
        std::string host;
        int port = -1;
        std::string user;
        std::string password;
        EXPECT_EQ(0, h.engine->get_proxy(type, host, port, user, password));
        EXPECT_EQ(1, type);
        EXPECT_EQ("proxy.example", host);
        EXPECT_EQ(8080, port);
        EXPECT_EQ("u", user);
        EXPECT_EQ("p", password);
    }
    const Row accepted[] = {
        {"socks4", 2, "h4", 1080, "", "", 0},
        {"socks5 with credentials", 3, "h5", 1081, "u5", "p5", 0},
        {"cleared", 0, "", 0, "", "", 0},
    };
    for (const Row& row : accepted) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(0, h.engine->set_proxy(row.type, row.host, row.port, row.user, row.password));
        int type = -1;
        std::string host;
        int port = -1;
        std::string user;
        std::string password;
        h.engine->get_proxy(type, host, port, user, password);
        EXPECT_EQ(row.type, type);
        EXPECT_EQ(row.host, host);
        EXPECT_EQ(row.port, port);
        EXPECT_EQ(row.user, user);
        EXPECT_EQ(row.password, password);
    }
}

// Through an HTTP proxy (absolute-form for http, CONNECT for https) and a
// SOCKS5 proxy, each with credentials; then the same handle goes direct.
TEST(HttpEngineTransferSettings, RequestsGoThroughRealProxiesWithTheirCredentialsAndDirectOnceCleared) {
    EngineHarness h;
    LogCapture capture;
    capture.install();
    const std::string user = "proxy user";
    const std::string password = "pa%ss:w@rd";
    LoopbackProxy http_proxy(ProxyKind::http, user, password);
    LoopbackProxy socks_proxy(ProxyKind::socks5, user, password);
    http_proxy.start();
    socks_proxy.start();
    h.server.route("/via", reply(200, "through"));
    const std::string server_http = "127.0.0.1:" + std::to_string(h.server.http_port());
    const std::string server_https = "127.0.0.1:" + std::to_string(h.server.https_port());

    struct Row {
        const char* name;
        int type;
        LoopbackProxy* proxy;
        bool https;
        const char* method;
    } rows[] = {
        {"http proxy, plain target", 1, &http_proxy, false, "GET"},
        {"http proxy, tls target", 1, &http_proxy, true, "CONNECT"},
        {"socks5, plain target", 3, &socks_proxy, false, "SOCKS5"},
        {"socks5, tls target", 3, &socks_proxy, true, "SOCKS5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(0, h.engine->set_proxy(row.type, "127.0.0.1", row.proxy->port(), user, password));
        const size_t before = row.proxy->visits().size();
        int id = 0;
        const std::string url = row.https ? h.server.https_url("/via") : h.server.http_url("/via");
        ASSERT_EQ(0, h.engine->download_to_memory(url, "", {}, h.recorder.callback(), &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        EXPECT_EQ(0, h.recorder.outcome(id).result);
        EXPECT_EQ("through", h.recorder.outcome(id).body);
        const std::vector<ProxyVisit> visits = row.proxy->visits();
        ASSERT_EQ(before + 1, visits.size());
        EXPECT_EQ(row.method, visits.back().method);
        EXPECT_EQ(row.https ? server_https : server_http, visits.back().target);
        EXPECT_TRUE(visits.back().authorized) << visits.back().credentials;
    }

    const size_t http_visits = http_proxy.visits().size();
    const size_t socks_visits = socks_proxy.visits().size();
    const size_t served = h.server.requests().size();
    ASSERT_EQ(0, h.engine->set_proxy(0, "", 0, "", ""));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/via"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    EXPECT_EQ(0, h.recorder.outcome(id).result);
    EXPECT_EQ(http_visits, http_proxy.visits().size());
    EXPECT_EQ(socks_visits, socks_proxy.visits().size());
    const std::vector<RecordedRequest> requests = h.server.requests();
    ASSERT_EQ(served + 1, requests.size());
    EXPECT_EQ("/via", requests.back().target);

    // Wrong credentials are refused by the proxy and fail the request.
    ASSERT_EQ(0, h.engine->set_proxy(1, "127.0.0.1", http_proxy.port(), user, "wrong"));
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/via"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    EXPECT_EQ(1, h.recorder.outcome(id).result);
    EXPECT_EQ(407, h.recorder.outcome(id).http_code);
    EXPECT_FALSE(http_proxy.visits().back().authorized);

    drain_queues();
    EXPECT_TRUE(capture.contains("Proxy-Authorization: [redacted]"));
    EXPECT_EQ("", capture.line_with_secret({password, basic_credentials(user, password), basic_credentials(user, "wrong")}));
}

// libcurl paces its reads, but takes in one go whatever has arrived since it
// last read: a body holds the cap's effect only once it is well beyond the
// few MB the sockets buffer on loopback. Downloads go to a file, which keeps
// a long body cheap. The cap sits well below what a sanitizer build moves
// on a busy machine, so the pacing is the cap's and not the build's.
const size_t kCappedBody = 32 * 1024 * 1024;
const int64_t kCap = 4 * 1024 * 1024;
const double kCappedSeconds = static_cast<double>(kCappedBody) / kCap;

double timed_file_download(EngineHarness& h, const std::string& url, const std::string& name) {
    const Clock::time_point start = Clock::now();
    int id = 0;
    EXPECT_EQ(0, h.engine->download_to_file(url, 0, "", {}, h.dir.file(name), true, h.recorder.callback(), &id));
    EXPECT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(30)));
    EXPECT_EQ(0, h.recorder.outcome(id).result);
    EXPECT_EQ(static_cast<uintmax_t>(kCappedBody), boost::filesystem::file_size(h.dir.file(name)));
    return seconds_since(start);
}

TEST(HttpEngineTransferSettings, CappedDownloadTakesAboutBytesOverCap) {
    EngineHarness h;
    h.server.route("/big", reply(200, pseudo_random_bytes(kCappedBody, 3)));
    ASSERT_EQ(0, h.engine->set_total_recv_speed(kCap));
    const double capped = timed_file_download(h, h.server.http_url("/big"), "capped");
    EXPECT_GT(capped, kCappedSeconds * 0.6);
    EXPECT_LT(capped, kCappedSeconds * 1.5);

    // Lifted, the same download is not held back. The cap is tightened first,
    // so that one left in place would take 16 times as long; how fast the
    // download runs without one is the machine's, so the bound is an eighth
    // of that.
    ASSERT_EQ(0, h.engine->set_total_recv_speed(kCap / 16));
    ASSERT_EQ(0, h.engine->set_total_recv_speed(0));
    EXPECT_LT(timed_file_download(h, h.server.http_url("/big"), "free"), kCappedSeconds * 2);
}

// Two tasks share the cap while both download; once both are done the
// channel cap is the whole total again, and the task that was idle when it
// changed must hear it too, or its next download runs at half the cap.
TEST(HttpEngineTransferSettings, ATaskIdleWhenTheCapChangesStillGetsTheNewCap) {
    EngineHarness h;
    h.server.route("/stall", silence());
    h.server.route("/big", reply(200, pseudo_random_bytes(kCappedBody, 6)));
    // 127.0.0.1 with the port gets a task of its own; localhost stays on the default task.
    ASSERT_EQ(0, h.engine->predefine("127.0.0.1", h.server.http_port()));
    ASSERT_EQ(0, h.engine->set_total_recv_speed(kCap));
    int on_default = 0;
    int on_own = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/stall", "localhost"), "", {},
                                              h.recorder.callback(), &on_default));
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/stall", "127.0.0.1"), "", {},
                                              h.recorder.callback(), &on_own));
    ASSERT_TRUE(wait_until([&] { return recv_channel(*h.engine) == kCap / 2; }));
    // The own task's transfer ends first: the cap goes back up while only the
    // default task runs one.
    ASSERT_EQ(0, h.engine->cancel_request(on_own));
    ASSERT_TRUE(h.recorder.wait_done(on_own));
    ASSERT_TRUE(wait_until([&] { return recv_channel(*h.engine) == kCap; }));
    ASSERT_EQ(0, h.engine->cancel_request(on_default));
    ASSERT_TRUE(h.recorder.wait_done(on_default));
    EXPECT_EQ(2, h.recorder.outcome(on_own).result);
    EXPECT_EQ(2, h.recorder.outcome(on_default).result);

    EXPECT_LT(timed_file_download(h, h.server.http_url("/big", "127.0.0.1"), "after"), kCappedSeconds * 1.3);
}

TEST(HttpEngineTransferSettings, StalledServerEndsWithATimeOutAfterOneSecond) {
    struct Row {
        const char* name;
        bool per_transfer;
    } rows[] = {{"engine time-out", false}, {"one transfer's time-out", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineHarness h;
        h.server.route("/stall", silence());
        if (!row.per_transfer) {
            ASSERT_EQ(0, h.engine->set_timeout(5, 1, 30000));
        }
        const Clock::time_point start = Clock::now();
        int id = 0;
        ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/stall"), "", {}, h.recorder.callback(), &id));
        if (row.per_transfer) {
            ASSERT_TRUE(wait_until([&] { return h.recorder.outcome(id).connecting == 1; }));
            EXPECT_EQ(0, h.engine->set_channel_timeout(id, 1));
        }
        ASSERT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(10)));
        const double elapsed = seconds_since(start);
        EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, h.recorder.outcome(id).curl_code);
        EXPECT_GT(elapsed, 0.9);
        EXPECT_LT(elapsed, 2.5);
        h.server.stop();
    }
}

TEST(HttpEngineTransferSettings, ChannelTimeOutRefusesNoSecondsAndUnknownRequests) {
    EngineHarness h;
    h.server.route("/ok", reply(200, "ok"));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/ok"), "", {}, h.recorder.callback(), &id));
    EXPECT_EQ(7, h.engine->set_channel_timeout(id, 0));
    EXPECT_EQ(7, h.engine->set_channel_timeout(id, -3));
    ASSERT_TRUE(h.recorder.wait_done(id));
    ASSERT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
    EXPECT_EQ(1, h.engine->set_channel_timeout(id, 5));
    EXPECT_EQ(1, h.engine->set_channel_timeout(987654, 5));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
