/*
 * Checks the helpers that prepare libcurl handles: proxy kinds, IPv6 detection, cookie strings and
 * proxy settings. Some tests compare return values and strings, while others hand the results to a
 * real handle and look at its cookie jar or at the requests a loopback server recorded. Joined
 * cookies are split at the shared separator and given to libcurl one by one. Each test that makes
 * a handle also has to release it.
 */
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_engine_defs.h"
#include "base/util.h"
#include "support/log_capture.h"
#include "support/loopback/loopback_http_server.h"
#include "support/queues.h"
#include "support/scoped_settings.h"

namespace quendra::drovik::lumivex::test {

namespace {

// libcurl takes any other count than the one it offered as a write error and aborts the transfer.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

// A handle as a curl task prepares one: no proxy from the environment, short
// time-outs, the body thrown away.
CURL* new_handle() {
    // The caller owns the handle and must pass it to curl_easy_cleanup.
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard_body);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    return handle;
}

// Gives one piece more than there are separators, so a text without any comes back whole as a
// single piece.
std::vector<std::string> split_pieces(const std::string& joined) {
    std::vector<std::string> pieces;
    const std::string separator = base::http::HTTPENGINE_COOKIE_SEPERATOR;
    size_t start = 0, found;
    while ((found = joined.find(separator, start)) != std::string::npos) {
        pieces.push_back(joined.substr(start, found - start));
        start = found + separator.size();
    }
    // The last piece has no separator behind it, so the loop cannot find it.
    pieces.push_back(joined.substr(start));
    return pieces;
}

}  // namespace

TEST(UtilCurl, ProxyTypes) {
    struct Row {
        int type;
        BrowserCode code;
        int curl_type;
    };
    const std::vector<Row> rows = {
        {base::http::NETWORK_PROXY_NONE, BROWSER_CODE_INVALID_ARGUMENT, -7},
        {base::http::NETWORK_PROXY_HTTP, 0, CURLPROXY_HTTP},
        {base::http::NETWORK_PROXY_SOCKS4, 0, CURLPROXY_SOCKS4},
        {base::http::NETWORK_PROXY_SOCKS5, 0, CURLPROXY_SOCKS5},
        {4, BROWSER_CODE_INVALID_ARGUMENT, -7},
        {-1, BROWSER_CODE_INVALID_ARGUMENT, -7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // -7 is a marker that must survive a refused type: convert_proxy_type may write curl_type
        // only when it succeeds.
        int curl_type = -7;
        EXPECT_EQ(row.code, base::util::convert_proxy_type(row.type, curl_type));
        EXPECT_EQ(row.curl_type, curl_type);
    }
}

TEST(UtilCurl, Ipv6Addresses) {
    struct Row {
        // A std::string and not a C string, so the row with a zero byte keeps all its 5 bytes. A
        // check that stopped at the zero would see "::1" and wrongly accept it.
        std::string text;
        bool ipv6;
    };
    const std::vector<Row> rows = {
        {"::1", true},
        {"fe80::1", true},
        {"2001:db8::8a2e:370:7334", true},
        {"::ffff:192.0.2.1", true},
        {"1:2:3:4:5:6:7:8", true},
        {"1:2:3:4:5:6:7:8:9", false},
        {"127.0.0.1", false},
        {"[::1]", false},
        {"fe80::1%en0", false},
        {"::1 ", false},
        {"gggg::1", false},
        {std::string("::1\0x", 5), false},
        {"api.drovik.example", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.ipv6, base::util::curl_is_ipv6(row.text));
    }
}

TEST(UtilCurl, LoginCookiesAreJoinedWithTheServiceDomain) {
    const std::string sep = base::http::HTTPENGINE_COOKIE_SEPERATOR;
    // Pins the length of the separator, the mark at which joined cookies are cut apart again.
    ASSERT_EQ(42u, sep.size());
    struct Row {
        const char* name;
        const char* settings;  // null: no settings document
        std::list<std::string> cookies;
        std::string out;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"no cookies", nullptr, {}, "", ""},
        {"no cookies keep out", nullptr, {}, "X=0", "X=0"},
        {"one cookie", nullptr, {"A=1"}, "", "A=1; domain=api.drovik.example"},
        {"two cookies", nullptr, {"A=1", "B=2"}, "",
         "A=1; domain=api.drovik.example" + sep + "B=2; domain=api.drovik.example"},
        {"appended to what out holds", nullptr, {"A=1"}, "X=0", "X=0" + sep + "A=1; domain=api.drovik.example"},
        {"empty cookies left out", nullptr, {"", "A=1", ""}, "", "A=1; domain=api.drovik.example"},
        {"the domain setting", "{\"url\":{\"cookie_domain\":\"127.0.0.1\"}}", {"A=1"}, "", "A=1; domain=127.0.0.1"},
        {"an empty domain setting keeps the default", "{\"url\":{\"cookie_domain\":\"\"}}", {"A=1"}, "",
         "A=1; domain=api.drovik.example"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Held by pointer so that only rows with a document install one. It goes away at the end
        // of the pass, so the next row starts without that setting.
        std::unique_ptr<ScopedSettings> settings;
        if (row.settings != nullptr) {
            settings.reset(new ScopedSettings(row.settings));
        }
        // Works on a copy because the function appends to what it is given. From "X=0" and the
        // cookie "A=1" come "X=0", one separator, and "A=1" with its domain.
        std::string out = row.out;
        EXPECT_EQ(0, base::util::cookie_add_domain(row.cookies, out));
        EXPECT_EQ(row.expected, out);
    }
}

// The pieces, handed to libcurl the way a curl handle does, become cookies of
// the service's domain and its sub-domains.
TEST(UtilCurl, JoinedCookiesReachLibcurlScopedToTheDomain) {
    std::string joined;
    ASSERT_EQ(0, base::util::cookie_add_domain({"QXUSS=session-value", "STOKEN=token-value"}, joined));
    CURL* handle = new_handle();
    for (const std::string& piece : split_pieces(joined)) {
        // The "Set-Cookie:" prefix makes libcurl parse the piece as a response header, domain
        // attribute included. The option also switches on the handle's cookie engine, so no cookie
        // file is needed.
        ASSERT_EQ(CURLE_OK, curl_easy_setopt(handle, CURLOPT_COOKIELIST, ("Set-Cookie:" + piece).c_str()));
    }
    curl_slist* jar = nullptr;
    ASSERT_EQ(CURLE_OK, curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &jar));
    std::vector<std::string> lines;
    for (curl_slist* item = jar; item != nullptr; item = item->next) {
        // Copies the text, since the list is freed before the lines are checked. The list belongs
        // to the caller, not to the handle.
        lines.push_back(item->data);
    }
    curl_slist_free_all(jar);
    curl_easy_cleanup(handle);
    ASSERT_EQ(2u, lines.size());
    for (const std::string& line : lines) {
        // The lines are in the Netscape cookie format with tabs between the fields. The leading
        // dot and TRUE mean that sub-domains match too, and "/" covers every path.
        EXPECT_EQ(0u, line.find(".api.drovik.example\tTRUE\t/\t")) << line;
    }
}

TEST(UtilCurl, CookiesGoOnlyToTheirDomain) {
    LoopbackHttpServer server;
    server.route("/own", reply(200, "ok"));
    server.route("/other", reply(200, "ok"));
    server.start();
    // Makes the loopback address the cookies' domain, as a cookie for the default domain would
    // never be sent to this server.
    ScopedSettings settings("{\"url\":{\"cookie_domain\":\"127.0.0.1\"}}");
    std::string joined;
    ASSERT_EQ(0, base::util::cookie_add_domain({"A=1", "B=2"}, joined));

    CURL* handle = new_handle();
    for (const std::string& piece : split_pieces(joined)) {
        ASSERT_EQ(CURLE_OK, curl_easy_setopt(handle, CURLOPT_COOKIELIST, ("Set-Cookie:" + piece).c_str()));
    }
    curl_easy_setopt(handle, CURLOPT_URL, server.http_url("/own").c_str());
    ASSERT_EQ(CURLE_OK, curl_easy_perform(handle));
    // Asks the same server through the same handle, so the jar still holds both cookies. Only the
    // host name differs, and that alone must keep them back.
    curl_easy_setopt(handle, CURLOPT_URL, server.http_url("/other", "localhost").c_str());
    // Otherwise localhost might resolve to the IPv6 loopback address first.
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    ASSERT_EQ(CURLE_OK, curl_easy_perform(handle));
    curl_easy_cleanup(handle);

    std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(2u, requests.size());
    const std::string cookies = requests[0].header("Cookie");
    EXPECT_NE(std::string::npos, cookies.find("A=1")) << cookies;
    EXPECT_NE(std::string::npos, cookies.find("B=2")) << cookies;
    EXPECT_EQ("", requests[1].header("Cookie"));
}

// Each row sends one request with set_curl_proxy's settings towards the
// loopback server and checks how it arrived there, if at all.
TEST(UtilCurl, ProxySettingsReachLibcurl) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    const std::string user = "us er";
    // Holds the characters that separate the parts of a proxy URL, and a literal "%40" that must
    // arrive as it is and not be decoded to "@".
    const std::string password = "p@ss:w/rd%40#";
    const std::string encoded = basic_credentials(user, password);
    const std::string credentials = "Basic " + encoded;

    // A null handle is refused before anything is set on it, with a different code from the one
    // for a bad port at the end.
    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT,
              base::util::set_curl_proxy(nullptr, CURLPROXY_HTTP, "127.0.0.1", 1, "", ""));

    LoopbackHttpServer server;
    server.route("/x", reply(200, "ok"));
    server.start();
    // Through a proxy this target is only named to it, never reached.
    const std::string target = "http://127.0.0.1:9/x";

    enum class Arrival { direct, proxied, none };
    struct Row {
        const char* name;
        int curl_type;
        std::string host;  // the proxy; "" for none
        int port;          // 0: the loopback server's
        std::string user;
        std::string password;
        Arrival arrival;
        std::string proxy_authorization;  // expected header value when proxied
        // Compared only when no request is expected; the other rows must end in CURLE_OK.
        CURLcode code;                    // for Arrival::none
    };
    const std::vector<Row> rows = {
        {"no host sets nothing", CURLPROXY_HTTP, "", 0, user, password, Arrival::direct, "", CURLE_OK},
        {"HTTP proxy with user and password", CURLPROXY_HTTP, "127.0.0.1", 0, user, password, Arrival::proxied,
         credentials, CURLE_OK},
        {"HTTP proxy without credentials", CURLPROXY_HTTP, "127.0.0.1", 0, "", "", Arrival::proxied, "", CURLE_OK},
        // Unbracketed, libcurl could not even read the proxy's name (code 5).
        {"a bare IPv6 address is bracketed", CURLPROXY_HTTP, "::1", 1, "", "", Arrival::none, "",
         CURLE_COULDNT_CONNECT},
        // An HTTP server does not answer a SOCKS greeting: no request arrives.
        {"SOCKS5 kind", CURLPROXY_SOCKS5, "127.0.0.1", 0, user, password, Arrival::none, "",
         CURLE_OPERATION_TIMEDOUT},
        {"SOCKS4 kind", CURLPROXY_SOCKS4, "127.0.0.1", 0, "", "", Arrival::none, "", CURLE_OPERATION_TIMEDOUT},
    };
    // The number of requests that have arrived so far. The server keeps them all, so it is also
    // the index of the next one.
    size_t seen = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CURL* handle = new_handle();
        // Replaces the 5 seconds from new_handle(). The SOCKS rows wait for an answer that never
        // comes and end at this limit.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
        const int port = row.port != 0 ? row.port : server.http_port();
        ASSERT_EQ(0, base::util::set_curl_proxy(handle, row.curl_type, row.host, port, row.user, row.password));
        const std::string url = row.host.empty() ? server.http_url("/x") : target;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        CURLcode code = curl_easy_perform(handle);
        curl_easy_cleanup(handle);

        std::vector<RecordedRequest> requests = server.requests();
        if (row.arrival == Arrival::none) {
            EXPECT_EQ(row.code, code);
            EXPECT_EQ(seen, requests.size());
            continue;
        }
        EXPECT_EQ(CURLE_OK, code);
        ASSERT_EQ(seen + 1, requests.size());
        const RecordedRequest& request = requests[seen++];
        // A client sends an HTTP proxy the absolute URL but a plain server only the path, so the
        // target shows which way the request went.
        EXPECT_EQ(row.arrival == Arrival::proxied ? target : "/x", request.target);
        EXPECT_EQ(row.proxy_authorization, request.header("Proxy-Authorization"));
    }

    CURL* handle = new_handle();
    // 70000 is above 65535, the highest port there is. The call carries user and password, so
    // whatever it logs falls under the checks below.
    EXPECT_EQ(BROWSER_CODE_FAILED,
              base::util::set_curl_proxy(handle, CURLPROXY_HTTP, "127.0.0.1", 70000, user, password));
    curl_easy_cleanup(handle);

    // Lines may still be on their way, and the loop can only judge those that have arrived.
    drain_queues();
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(std::string::npos, line.text.find(password)) << line.text;
        // The Base64 form has to be looked for as well, since anyone can decode it back to user
        // and password.
        EXPECT_EQ(std::string::npos, line.text.find(encoded)) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find(user)) << line.text;
    }
}

}  // namespace quendra::drovik::lumivex::test
