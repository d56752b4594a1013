// The engine's host-address cache against a look-up service on loopback
// (HTTPS, the test CA, reached at the reserved address): activation, pinning
// and unpinning through real requests, what an answer may pin, and the
// throttle and back-off on the moved clock.

#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_dns.h"
#include "base/http/http_dns_answer.h"
#include "base/http/http_engine.h"
#include "base/seams_for_testing.h"
#include "support/http_engine_harness.h"
#include "support/scoped_settings.h"
#include "support/session_documents.h"
#include "weburl/web_url_manager.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
namespace seams = quendra::drovik::base::seams;
using std::chrono::milliseconds;
using std::chrono::seconds;

const char kPhotos[] = "photos.loopback.invalid";

std::string answer_for(const std::string& host, const std::string& ips, const std::string& ttl = "600") {
    return "{\"data\": {\"" + host + "\": {\"ip\": " + ips + "}}, \"ttl\": " + ttl + "}";
}

// The engine started with its look-up host at the loopback server's TLS
// port and the given known hosts, and a web URL manager for the User-Agent.
class DnsRig {
public:
    explicit DnsRig(const std::string& known_hosts = kPhotos, const std::string& v6_reserved = "")
        : h(ServerName::all_names, false) {
        settings.reset(new ScopedSettings(
            "{\"application\": {\"http_dns_host\": \"" + std::string(TestPki::lookup_name) + ":" +
            std::to_string(h.server.https_port()) + "\", \"http_dns_known_hosts\": \"" + known_hosts +
            "\", \"http_dns_reserved_address\": \"127.0.0.1\", \"http_dns_v6_reserved_address\": \"" + v6_reserved +
            "\"}}"));
        EXPECT_EQ(0, weburlmanager_initialize());
        EXPECT_EQ(0, get_weburlmanager()->set_common_param("{\"ua\": \"agent/2\"}"));
        EXPECT_EQ(0, get_weburlmanager()->init_internal_state(LoginDocument().json()));
        h.start_engine();
        dns = h.engine->http_dns_for_testing();
        EXPECT_TRUE(dns);
    }
    ~DnsRig() { weburlmanager_uninitialize(); }

    void answer(const std::string& body) { h.server.route("/v2/23", reply(200, body)); }

    size_t lookups_served() const {
        size_t n = 0;
        for (const RecordedRequest& r : h.server.requests()) {
            n += r.path == "/v2/23" ? 1 : 0;
        }
        return n;
    }

    // As a failed request to the first known host would: the first look-up
    // goes out. Look-ups reach the look-up host only while the cache is active.
    bool activate(const std::string& host = kPhotos) {
        run_on_queue(Queue::network, [&] {
            return dns->http_task_complete(0, CURLE_COULDNT_RESOLVE_HOST, "https://" + host + "/");
        });
        return wait_until([&] { return dns->lookup_count_for_testing() == 1; }, seconds(10));
    }

    // One look-up, a minute after the last so that the throttle lets it go.
    bool lookup() {
        const int before = dns->lookup_count_for_testing();
        clock.advance(seconds(61));
        run_on_queue(Queue::network, [&] { return dns->refresh_domain_ip_cache(); });
        return wait_until([&] { return dns->lookup_count_for_testing() == before + 1; }, seconds(10));
    }

    std::string entry(const std::string& url) {
        std::string out;
        dns->get_ip_by_http_dns(url, out);
        return out;
    }

    int fetch(const std::string& url, std::string* body = nullptr) {
        int id = 0;
        EXPECT_EQ(0, h.engine->download_to_memory(url, "", {}, h.recorder.callback(), &id));
        EXPECT_TRUE(h.recorder.wait_done(id));
        if (body != nullptr) {
            *body = h.recorder.outcome(id).body;
        }
        return h.recorder.outcome(id).curl_code;
    }

    seams::ScopedClockOffset clock;
    EngineHarness h;
    std::unique_ptr<ScopedSettings> settings;
    boost::shared_ptr<http::HttpDns> dns;
};

TEST(HttpDns, AnUnresolvableKnownHostIsLookedUpPinnedAndThenReachedOverVerifiedTls) {
    LogCapture capture;
    capture.install();
    DnsRig rig;
    rig.answer(answer_for(kPhotos, "[\"127.0.0.1\"]"));
    rig.h.server.route("/photo", reply(200, "pinned"));
    const std::string url = rig.h.server.https_url("/photo", kPhotos);
    EXPECT_FALSE(rig.dns->get_enable_http_dns());

    EXPECT_EQ(CURLE_COULDNT_RESOLVE_HOST, rig.fetch(url));
    ASSERT_TRUE(wait_until([&] { return rig.dns->lookup_count_for_testing() == 1; }, seconds(10)));
    EXPECT_TRUE(rig.dns->get_enable_http_dns());
    std::vector<RecordedRequest> lookups;
    for (const RecordedRequest& r : rig.h.server.requests()) {
        if (r.path == "/v2/23") {
            lookups.push_back(r);
        }
    }
    ASSERT_EQ(1u, lookups.size());
    EXPECT_TRUE(lookups[0].tls);
    EXPECT_EQ("label=kel", lookups[0].query);
    EXPECT_EQ("agent/2", lookups[0].header("User-Agent"));
    EXPECT_EQ(std::string(TestPki::lookup_name) + ":" + std::to_string(rig.h.server.https_port()),
              lookups[0].header("Host"));

    std::string body;
    EXPECT_EQ(CURLE_OK, rig.fetch(url, &body));
    EXPECT_EQ("pinned", body);
    EXPECT_EQ(std::string(kPhotos) + ":" + std::to_string(rig.h.server.https_port()) + ":127.0.0.1", rig.entry(url));
    drain_queues();
    EXPECT_EQ("", capture.line_with_secret(LoginDocument::secrets()));
}

TEST(HttpDns, AnEmptiedCacheUnpinsSoTheNextRequestGoesToTheSystemResolver) {
    DnsRig rig("localhost");
    rig.h.server.route("/who", reply(200, "127.0.0.1"));
    // The same port on another loopback address, where only the pin leads.
    LoopbackHttpServer pinned_server;
    pinned_server.listen_at("127.0.0.2", rig.h.server.http_port());
    pinned_server.route("/who", reply(200, "127.0.0.2", {{"Connection", "close"}}));
    pinned_server.start();
    const std::string url = rig.h.server.http_url("/who", "localhost");

    rig.answer(answer_for("localhost", "[\"127.0.0.2\"]"));
    ASSERT_TRUE(rig.activate("localhost"));
    std::string body;
    EXPECT_EQ(CURLE_OK, rig.fetch(url, &body));
    EXPECT_EQ("127.0.0.2", body);

    rig.h.server.route("/v2/23", reply(500, "down"));
    ASSERT_TRUE(rig.lookup());
    EXPECT_EQ(CURLE_OK, rig.fetch(url, &body));
    EXPECT_EQ("127.0.0.1", body);
    EXPECT_EQ(CURLE_OK, rig.fetch(url, &body));
    EXPECT_EQ("127.0.0.1", body);
}

// Every row starts from the known host pinned by a good answer; then the
// row's answer arrives. An answer that cannot be used changes no host and
// then empties them all, so the host is unpinned.
TEST(HttpDns, AnAnswerIsReadWhollyAndPinsOnlyUsableAddresses) {
    DnsRig rig(std::string(kPhotos) + "|localhost");
    const std::string url = std::string("https://") + kPhotos + "/x";
    const std::string unpinned = std::string("-") + kPhotos + ":443";
    const std::string host = std::string(kPhotos) + ":443:";
    ASSERT_TRUE(rig.activate());
    struct Row {
        const char* name;
        Reply answer;
        std::string entry;
    } rows[] = {
        {"ttl 0", reply(200, answer_for(kPhotos, "[\"10.0.0.9\"]", "0")), unpinned},
        {"negative ttl", reply(200, answer_for(kPhotos, "[\"10.0.0.9\"]", "-5")), unpinned},
        {"ttl that is no integer", reply(200, answer_for(kPhotos, "[\"10.0.0.9\"]", "\"soon\"")), unpinned},
        {"no ttl", reply(200, "{\"data\": {\"photos.loopback.invalid\": {\"ip\": [\"10.0.0.9\"]}}}"), unpinned},
        {"no data", reply(200, "{\"ttl\": 600}"), unpinned},
        {"not JSON", reply(200, "<html>busy</html>"), unpinned},
        {"empty body", reply(200, ""), unpinned},
        {"failed transfer", reply(500, answer_for(kPhotos, "[\"10.0.0.9\"]")), unpinned},
        {"a known host without ip after a good one",
         reply(200, "{\"data\": {\"photos.loopback.invalid\": {\"ip\": [\"10.0.0.9\"]}, \"localhost\": {}}, \"ttl\": 600}"),
         unpinned},
        {"two addresses in one text", reply(200, answer_for(kPhotos, "[\"1.2.3.4,5.6.7.8\"]")), unpinned},
        {"a word", reply(200, answer_for(kPhotos, "[\"evil\"]")), unpinned},
        {"a resolve line", reply(200, answer_for(kPhotos, "[\"1.2.3.4\\n-photos.loopback.invalid:443\"]")), unpinned},
        {"unusable addresses only",
         reply(200, answer_for(kPhotos, "[\"0.0.0.0\", \"224.0.0.1\", \"255.255.255.255\", \"::\", \"ff02::1\", "
                                        "\"::ffff:224.0.0.1\", \"\"]")),
         unpinned},
        {"only hosts outside the list", reply(200, answer_for("elsewhere.example", "[\"10.0.0.9\"]")), unpinned},
        {"a usable address among others", reply(200, answer_for(kPhotos, "[\"evil\", \"0.0.0.0\", \"10.0.0.7\"]")),
         host + "10.0.0.7"},
        {"three IPv4 addresses", reply(200, answer_for(kPhotos, "[\"10.0.0.3\", \"10.0.0.1\", \"10.0.0.2\"]")),
         host + "10.0.0.1"},
        {"both families", reply(200, answer_for(kPhotos, "[\"10.0.0.9\", \"::2\", \"10.0.0.2\", \"0::1\"]")),
         host + "10.0.0.2,[::1]"},
        {"IPv6 only", reply(200, answer_for(kPhotos, "[\"2001:db8::5\"]")), host + "[2001:db8::5]"},
        {"ip as an object", reply(200, answer_for(kPhotos, "{\"a\": \"10.0.0.6\"}")), host + "10.0.0.6"},
        {"host name in capitals", reply(200, answer_for("PHOTOS.Loopback.INVALID", "[\"10.0.0.5\"]")), host + "10.0.0.5"},
        {"huge ttl", reply(200, answer_for(kPhotos, "[\"10.0.0.4\"]", "99999999999999999999999")), host + "10.0.0.4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.answer(answer_for(kPhotos, "[\"10.1.1.1\"]"));
        ASSERT_TRUE(rig.lookup());
        ASSERT_EQ(host + "10.1.1.1", rig.entry(url));
        rig.h.server.route("/v2/23", row.answer);
        ASSERT_TRUE(rig.lookup());
        EXPECT_EQ(row.entry, rig.entry(url));
        // An unpinning entry is handed out once.
        EXPECT_EQ(row.entry == unpinned ? "" : row.entry, rig.entry(url));
    }
    // The huge ttl was capped, not wrapped: the cache holds until the cap.
    EXPECT_FALSE(rig.dns->is_httpdns_cache_expired());
    rig.clock.advance(seconds(http::kHttpDnsMaxTtlSeconds - 60));
    EXPECT_FALSE(rig.dns->is_httpdns_cache_expired());
    rig.clock.advance(seconds(120));
    EXPECT_TRUE(rig.dns->is_httpdns_cache_expired());
}

TEST(HttpDns, ResolveEntriesFollowTheUrl) {
    DnsRig rig(std::string(kPhotos) + "|localhost", "::1");
    rig.answer(answer_for(kPhotos, "[\"10.0.0.8\"]"));
    ASSERT_TRUE(rig.activate());
    const std::string lookup_host =
        std::string(TestPki::lookup_name) + ":" + std::to_string(rig.h.server.https_port());
    struct Row {
        std::string url;
        int code;
        std::string entry;
    } rows[] = {
        {std::string("http://") + kPhotos + "/a", 0, std::string(kPhotos) + ":80:10.0.0.8"},
        {std::string("https://") + kPhotos + "/a", 0, std::string(kPhotos) + ":443:10.0.0.8"},
        {std::string("https://PHOTOS.loopback.invalid:8443/a?b"), 0, std::string(kPhotos) + ":8443:10.0.0.8"},
        {std::string("ftp://") + kPhotos + "/a", 1, ""},
        {"https://elsewhere.example/a", http::kHttpDnsHostNotKnown, ""},
        {"https://localhost/a", 0, ""},
        {"https:///a", 7, ""},
        {"", 7, ""},
        // The look-up host is always pinned to the reserved addresses.
        {"https://" + lookup_host + "/v2/23", 0, lookup_host + ":127.0.0.1,[::1]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        std::string entry;
        EXPECT_EQ(row.code, rig.dns->get_ip_by_http_dns(row.url, entry));
        EXPECT_EQ(row.entry, entry);
    }

    // A look-up that times out drops the IPv6 reserved address for good.
    ASSERT_EQ(0, rig.h.engine->set_timeout(5, 1, 30000));
    rig.h.server.route("/v2/23", silence());
    ASSERT_TRUE(rig.lookup());
    EXPECT_EQ(lookup_host + ":127.0.0.1", rig.entry("https://" + lookup_host + "/v2/23"));
    EXPECT_EQ("-" + std::string(kPhotos) + ":443", rig.entry(std::string("https://") + kPhotos + "/a"));
}

TEST(HttpDns, OnlyKnownHostsAndNameOrTlsFailuresActivateTheCache) {
    DnsRig rig(std::string(kPhotos) + "|localhost");
    rig.answer(answer_for(kPhotos, "[\"10.0.0.8\"]"));
    const std::string known = std::string("https://") + kPhotos + "/a";
    struct Row {
        const char* name;
        int curl_code;
        std::string url;
        bool active;
    } rows[] = {
        {"connection refused", CURLE_COULDNT_CONNECT, known, false},
        {"time-out", CURLE_OPERATION_TIMEDOUT, known, false},
        {"unknown host that did not resolve", CURLE_COULDNT_RESOLVE_HOST, "https://elsewhere.example/a", false},
        {"no URL", CURLE_COULDNT_RESOLVE_HOST, "", false},
        {"known host that did not resolve", CURLE_COULDNT_RESOLVE_HOST, known, true},
        {"TLS handshake", CURLE_SSL_CONNECT_ERROR, "https://LOCALHOST:1/a", true},
        {"certificate", CURLE_PEER_FAILED_VERIFICATION, known, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boost::shared_ptr<http::HttpDns> dns(new http::HttpDns());
        ASSERT_EQ(0, dns->initialize());
        run_on_queue(Queue::network, [&] { return dns->http_task_complete(0, row.curl_code, row.url); });
        EXPECT_EQ(row.active, dns->get_enable_http_dns());
        EXPECT_EQ(0, dns->uninitialize());
        EXPECT_FALSE(dns->get_enable_http_dns());
        std::string entry;
        EXPECT_EQ(http::kHttpDnsHostNotKnown, dns->get_ip_by_http_dns(known, entry));
    }
}

TEST(HttpDns, LookUpsAreThrottledOneAtATimeAndPauseAfterFour) {
    DnsRig rig;
    Reply slow = reply(200, answer_for(kPhotos, "[\"10.0.0.8\"]"));
    slow.delay = milliseconds(300);
    rig.h.server.route("/v2/23", slow);
    auto refresh = [&] { run_on_queue(Queue::network, [&] { return rig.dns->refresh_domain_ip_cache(); }); };

    // One in flight: a second request meanwhile sends nothing.
    run_on_queue(Queue::network, [&] {
        return rig.dns->http_task_complete(0, CURLE_COULDNT_RESOLVE_HOST, std::string("https://") + kPhotos);
    });
    rig.clock.advance(seconds(61));
    refresh();
    ASSERT_TRUE(wait_until([&] { return rig.dns->lookup_count_for_testing() == 1; }, seconds(10)));
    EXPECT_EQ(1u, rig.lookups_served());

    // At least a minute from the end of one look-up to the next.
    rig.clock.advance(seconds(59));
    refresh();
    drain_queues();
    EXPECT_EQ(1u, rig.lookups_served());
    rig.clock.advance(seconds(2));
    refresh();
    ASSERT_TRUE(wait_until([&] { return rig.dns->lookup_count_for_testing() == 2; }, seconds(10)));

    EXPECT_TRUE(rig.dns->get_enable_http_dns());
    ASSERT_TRUE(rig.lookup());
    ASSERT_TRUE(rig.lookup());
    // Four look-ups: paused for 1200 s per look-up after the last one.
    EXPECT_FALSE(rig.dns->get_enable_http_dns());
    rig.clock.advance(seconds(4800 - 5));
    EXPECT_FALSE(rig.dns->get_enable_http_dns());
    rig.clock.advance(seconds(10));
    EXPECT_TRUE(rig.dns->get_enable_http_dns());
    EXPECT_EQ(0, rig.dns->lookup_count_for_testing());

    ScopedSettings off("{\"system_limit\": {\"http_dns_enable\": \"false\"}}");
    EXPECT_FALSE(rig.dns->get_enable_http_dns());
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
