// The loopback server against real libcurl (easy interface), plain and TLS.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "support/curl_fetch.h"
#include "support/loopback/loopback_http_server.h"
#include "support/loopback/response_bodies.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

using std::chrono::milliseconds;

namespace {

// Compares whole lines exactly, with the case of the name and the blanks inside and after the
// value, so a header that was tidied up on the way does not match.
bool has_line(const Fetched& got, const std::string& line) {
    for (const auto& l : got.header_lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Builds an entry in libcurl's HOST:PORT:ADDRESS form, for example localhost:8443:127.0.0.1. It
// lets the second certificate name reach the loopback server without a DNS lookup; the port must
// be the one in the URL or libcurl ignores the entry.
std::string resolve_entry(const std::string& host, unsigned short port) {
    return host + ":" + std::to_string(port) + ":127.0.0.1";
}

// One PKI per test process; each test starts the servers it needs.
class LoopbackServerTest : public ::testing::Test {
protected:
    // Has to stay ahead of _pki, which is initialised from its path; being destroyed in reverse
    // order, the directory also outlives the PKI.
    TempDir _dir;
    TestPki _pki{_dir.path()};
};

TEST_F(LoopbackServerTest, TlsIsVerifiedAgainstTheTestCaForTheNamesOfTheCertificate) {
    const struct {
        const char* name;
        ServerName cert;
        std::string host;
        bool other_ca;
        CURLcode code;
    } cases[] = {
        {"all names, by address", ServerName::all_names, "127.0.0.1", false, CURLE_OK},
        {"all names, by localhost", ServerName::all_names, "localhost", false, CURLE_OK},
        {"all names, by the second name", ServerName::all_names, TestPki::second_name, false, CURLE_OK},
        {"address certificate", ServerName::loopback_ip, "127.0.0.1", false, CURLE_OK},
        {"localhost certificate", ServerName::localhost, "localhost", false, CURLE_OK},
        {"second-name certificate", ServerName::second_name, TestPki::second_name, false, CURLE_OK},
        {"unrelated CA", ServerName::all_names, "127.0.0.1", true, CURLE_PEER_FAILED_VERIFICATION},
        {"wrong name", ServerName::wrong_name, "127.0.0.1", false, CURLE_PEER_FAILED_VERIFICATION},
        {"wrong name, by localhost", ServerName::wrong_name, "localhost", false, CURLE_PEER_FAILED_VERIFICATION},
        {"localhost certificate by address", ServerName::localhost, "127.0.0.1", false,
         CURLE_PEER_FAILED_VERIFICATION},
        {"address certificate by localhost", ServerName::loopback_ip, "localhost", false,
         CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server;
        server.route("/hello", reply(200, "hello"));
        server.start(_pki.server(c.cert));
        Fetch f;
        f.url = server.https_url("/hello", c.host);
        f.ca_file = c.other_ca ? _pki.other_ca_file() : _pki.ca_file();
        f.resolve = {resolve_entry(c.host, server.https_port())};
        const Fetched got = fetch(f);
        EXPECT_EQ(c.code, got.code) << c.name;
        const auto seen = server.requests();
        if (c.code == CURLE_OK) {
            EXPECT_EQ("hello", got.body) << c.name;
            ASSERT_EQ(1u, seen.size()) << c.name;
            EXPECT_TRUE(seen[0].tls) << c.name;
        } else {
            // The client gives up during the handshake, before it sends a request, so the server
            // must have recorded none.
            EXPECT_TRUE(seen.empty()) << c.name;
        }
    }
}

TEST_F(LoopbackServerTest, RoutesAnswerAsScriptedOverHttpAndHttps) {
    const std::string content = pseudo_random_bytes(1000, 7);
    // Repeats X-Dup because both lines must arrive separately and not merged into one or replaced
    // by the later.
    Reply odd = reply(599, "odd", {{"A", "one letter"}, {"X-Dup", "1"}, {"X-Dup", "2"}});
    odd.reason = "Odd Reason";
    // Raw lines go out as written: an empty value and the extra blanks around gzip are expected
    // back unchanged.
    odd.raw_header_lines = {"X-Empty:", "Content-Encoding:   gzip   "};
    for (int i = 0; i < 150; ++i) {
        odd.headers.emplace_back("X-Many-" + std::to_string(i), std::to_string(i));
    }
    Reply cookies =
        reply(200, "", {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2; HttpOnly"}, {"Set-Cookie", "c=3"}});
    // No length is announced for this framing, so the client learns the end of the body from the
    // connection closing and still reports CURLE_OK.
    Reply until_close = reply(200, content);
    until_close.framing = Framing::until_close;
    // Ten times the 300 ms the client allows for this route, so the timeout strikes before the
    // head and the status stays 0.
    Reply slow = reply(200, "late");
    slow.delay = milliseconds(3000);

    const struct {
        const char* name;
        std::string path;
        Fetch fetch;
        CURLcode code;
        long status;
        std::string body;
        std::vector<std::string> header_lines;  // each must be among those received
        // The defaults let rows without redirects end at header_lines. The chain row expects 3,
        // for /r1, /r2 and /r3, and the endless loop stops at its limit of 5.
        long redirects = 0;
        bool ends_on_other_scheme = false;
    } cases[] = {
        {"no route", "/nowhere", {}, CURLE_OK, 404, "no route", {}},
        {"any status, reason and odd headers", "/odd", {}, CURLE_OK, 599, "odd",
         {"HTTP/1.1 599 Odd Reason", "A: one letter", "X-Dup: 1", "X-Dup: 2", "X-Empty:",
          "Content-Encoding:   gzip   ", "X-Many-0: 0", "X-Many-149: 149"}},
        {"several Set-Cookie lines", "/cookies", {}, CURLE_OK, 200, "",
         {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2; HttpOnly", "Set-Cookie: c=3"}},
        {"cookie echo", "/cookie", [] { Fetch f; f.cookie = "sid=abc; lang=en"; return f; }(), CURLE_OK, 200,
         "sid=abc; lang=en", {}},
        {"body echo", "/echo", [] { Fetch f; f.post = "posted body"; f.post_set = true; return f; }(), CURLE_OK,
         200, "posted body", {}},
        {"range", "/file", [] { Fetch f; f.range = "2-5"; return f; }(), CURLE_OK, 206, content.substr(2, 4),
         {"Content-Range: bytes 2-5/1000", "Accept-Ranges: bytes"}},
        {"open range", "/file", [] { Fetch f; f.range = "990-"; return f; }(), CURLE_OK, 206, content.substr(990),
         {"Content-Range: bytes 990-999/1000"}},
        {"suffix range", "/file", [] { Fetch f; f.range = "-3"; return f; }(), CURLE_OK, 206, content.substr(997),
         {"Content-Range: bytes 997-999/1000"}},
        {"range past the end", "/file", [] { Fetch f; f.range = "1000-"; return f; }(), CURLE_OK, 416, "",
         {"Content-Range: bytes */1000"}},
        {"no range asked", "/file", {}, CURLE_OK, 200, content, {}},
        {"HEAD", "/file", [] { Fetch f; f.head = true; return f; }(), CURLE_OK, 200, "", {"Content-Length: 1000"}},
        {"body until the close", "/until-close", {}, CURLE_OK, 200, content, {"Connection: close"}},
        {"redirect not followed", "/r1", {}, CURLE_OK, 302, "redirect", {}},
        {"redirect chain", "/r1", [] { Fetch f; f.follow = true; return f; }(), CURLE_OK, 200, "end of chain", {}, 3,
         true},
        {"too many redirects", "/loop", [] { Fetch f; f.follow = true; f.max_redirects = 5; return f; }(),
         CURLE_TOO_MANY_REDIRECTS, 302, "", {}, 5},
        {"silence", "/silence", [] { Fetch f; f.timeout_ms = 300; return f; }(), CURLE_OPERATION_TIMEDOUT, 0, "",
         {}},
        // Long enough for the head to arrive under a loaded sanitizer build.
        {"stall after the head", "/stall", [] { Fetch f; f.timeout_ms = 1000; return f; }(),
         CURLE_OPERATION_TIMEDOUT, 200, "", {"Content-Length: 1000"}},
        {"stall inside the body", "/stall-body", [] { Fetch f; f.timeout_ms = 1000; return f; }(),
         CURLE_OPERATION_TIMEDOUT, 200, content.substr(0, 10), {}},
        {"delay before the answer", "/slow", [] { Fetch f; f.timeout_ms = 300; return f; }(),
         CURLE_OPERATION_TIMEDOUT, 0, "", {}},
        {"close before the head", "/close-head", {}, CURLE_GOT_NOTHING, 0, "", {}},
        {"close inside the body", "/close-body", {}, CURLE_PARTIAL_FILE, 200, content.substr(0, 100), {}},
        {"trickle", "/trickle", {}, CURLE_OK, 200, content.substr(0, 100), {}},
    };

    // The same table runs against a fresh server for each scheme, so hit counts and connections do
    // not carry over.
    for (bool tls : {false, true}) {
        LoopbackHttpServer server;
        server.route("/odd", odd);
        server.route("/cookies", cookies);
        server.route("/cookie", echo_cookie());
        server.route("/echo", echo_body());
        server.route("/file", serve_ranges(content));
        server.route("/until-close", until_close);
        server.route("/r1", redirect(302, "/r2"));
        // A relative target: r3 is resolved against /r2 and becomes /r3, which covers the client's
        // path handling as well as the absolute targets.
        server.route("/r2", redirect(301, "r3"));
        server.route("/loop", redirect(302, "/loop"));
        server.route("/silence", silence());
        // The last argument is the number of body bytes sent before the cut. With 0 the head has
        // gone out, so the client times out knowing status 200 and the announced length but with
        // an empty body; with 10 it also keeps the first 10 bytes.
        server.route("/stall", broken_off(reply(200, content), Cut::stall, 0));
        server.route("/stall-body", broken_off(reply(200, content), Cut::stall, 10));
        server.route("/slow", slow);
        // Cut before the head, the client sees a connection that closed without a single byte,
        // CURLE_GOT_NOTHING. Cut after 100 of 1000 announced bytes, as in the next route, it
        // reports CURLE_PARTIAL_FILE instead.
        server.route("/close-head", broken_off(reply(200, content), Cut::close, Reply::before_head));
        server.route("/close-body", broken_off(reply(200, content), Cut::close, 100));
        server.route("/trickle", trickle(content.substr(0, 100), 10, milliseconds(5)));
        // Started before /r3 is set, because that route is built from the server's own absolute
        // URLs. Routes can therefore be added while the server runs.
        server.start(_pki.server(ServerName::all_names));
        // The chain's last hop is absolute, on the other scheme's port too.
        server.route("/r3", redirect(307, tls ? server.http_url("/end") : server.https_url("/end")));
        server.route("/end", reply(200, "end of chain"));

        for (const auto& c : cases) {
            // A copy, as the table is const and each row is used once per scheme.
            Fetch f = c.fetch;
            f.url = tls ? server.https_url(c.path) : server.http_url(c.path);
            // Needed in the http pass too: the redirect chain that begins on http ends on https,
            // where the certificate is verified.
            f.ca_file = _pki.ca_file();
            const Fetched got = fetch(f);
            const std::string name = std::string(c.name) + (tls ? " (https)" : " (http)");
            EXPECT_EQ(c.code, got.code) << name << ": " << curl_easy_strerror(got.code);
            EXPECT_EQ(c.status, got.status) << name;
            EXPECT_EQ(c.body, got.body) << name;
            for (const auto& line : c.header_lines) {
                EXPECT_TRUE(has_line(got, line)) << name << ": " << line;
            }
            EXPECT_EQ(c.redirects, got.redirects) << name;
            // With the body alone a chain that stayed on its first scheme would look the same; the
            // effective URL shows that the switch took place.
            if (c.ends_on_other_scheme) {
                EXPECT_EQ(tls ? server.http_url("/end") : server.https_url("/end"), got.effective_url) << name;
            }
        }
    }
}

TEST_F(LoopbackServerTest, ResetEndsTheTransferWithAReceiveError) {
    const std::string content(1000, 'r');
    LoopbackHttpServer server;
    server.route("/reset-head", broken_off(reply(200, content), Cut::reset, Reply::before_head));
    server.route("/reset-body", broken_off(reply(200, content), Cut::reset, 100));
    server.start(_pki.server(ServerName::all_names));
    // The four URLs cover both cut positions on both schemes. The accepted codes are two because
    // the client may notice the reset as a failed read or as a connection that gave nothing.
    for (const std::string& url : {server.http_url("/reset-head"), server.https_url("/reset-head"),
                                   server.http_url("/reset-body"), server.https_url("/reset-body")}) {
        Fetch f;
        f.url = url;
        f.ca_file = _pki.ca_file();
        const Fetched got = fetch(f);
        // A reset can discard bytes the client had not read yet: at most the 100 sent arrive.
        EXPECT_TRUE(got.code == CURLE_RECV_ERROR || got.code == CURLE_GOT_NOTHING) << url << ": " << got.code;
        EXPECT_LE(got.body.size(), 100u) << url;
        EXPECT_EQ(std::string(got.body.size(), 'r'), got.body) << url;
    }
    // Each request is recorded even when its answer is reset before the head, and the client did
    // not send any of them again.
    EXPECT_EQ(4u, server.requests().size());
}

TEST_F(LoopbackServerTest, GzipBodiesArriveAsBuiltAndDecodeWithZlib) {
    // Random bytes hardly compress while the run of z shrinks to very little, so the member mixes
    // both kinds of content and is still sizeable after the truncation by 5 bytes.
    const std::string first = pseudo_random_bytes(20000, 3) + std::string(20000, 'z');
    const std::string second = "{\"second\":true}";
    const std::string one = gzip_member(first);
    const struct {
        const char* name;
        int status;
        std::string body;
        bool decodes;
        std::string decoded;
    } cases[] = {
        {"one member", 200, one, true, first},
        {"two members", 200, one + gzip_member(second), true, first + second},
        {"bad CRC", 200, with_bad_crc(one), false, ""},
        {"truncated", 200, one.substr(0, one.size() - 5), false, ""},
        {"on a 404", 404, gzip_member(second), true, second},
    };
    LoopbackHttpServer server;
    for (size_t i = 0; i < std::size(cases); ++i) {
        server.route("/gz" + std::to_string(i), reply(cases[i].status, cases[i].body, {{"Content-Encoding", "gzip"}}));
    }
    // No certificate is passed, as the URLs below are all plain http.
    server.start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        Fetch f;
        f.url = server.http_url("/gz" + std::to_string(i));
        const Fetched got = fetch(f);
        EXPECT_EQ(CURLE_OK, got.code) << c.name;
        EXPECT_EQ(c.status, got.status) << c.name;
        EXPECT_TRUE(has_line(got, "Content-Encoding: gzip")) << c.name;
        // The fetch does not ask libcurl to decode, so the body must equal the compressed bytes.
        // That is also why the damaged members still end in CURLE_OK: the damage shows only in
        // gunzip.
        EXPECT_EQ(c.body, got.body) << c.name;
        std::string decoded;
        // For two members the decoder has to go on after the end of the first and return both
        // contents joined. For a bad CRC or a cut member it returns false and must leave decoded
        // empty, even though some data could be inflated.
        EXPECT_EQ(c.decodes, gunzip(got.body, decoded)) << c.name;
        EXPECT_EQ(c.decoded, decoded) << c.name;
    }
}

TEST_F(LoopbackServerTest, ChunkedLayoutsArriveByteExact) {
    std::vector<std::string> payloads;
    for (size_t i = 0; i < 40; ++i) {
        // Lengths run from 1 to 300 in no regular order: i = 0 gives 1, i = 1 gives 38, i = 8
        // gives 297 and i = 9 wraps round to 34. The index as seed keeps the contents apart.
        payloads.push_back(pseudo_random_bytes(1 + (i * 37) % 300, static_cast<unsigned>(i)));
    }
    const std::string frames = length_prefixed_frames(payloads);
    const std::string few = length_prefixed_frames({std::string(26, 'a'), std::string(700, 'b')});
    const struct {
        const char* name;
        std::string body;
        // chunks sets the HTTP chunk sizes and writes the sizes in which the server sends its
        // output; the two are independent. Body bytes beyond the listed chunks travel in one
        // further chunk, so an empty list means a single chunk for the whole body.
        std::vector<size_t> chunks;
        std::vector<size_t> writes;
    } cases[] = {
        // The first frame's length line and payload split over chunks and writes.
        {"frames straddle chunks and writes", few, {2, 5, 30, 1}, {1, 3, 29, 400}},
        {"many frames in one write", frames, {frames.size() / 3, frames.size() / 3}, {frames.size()}},
        {"many frames in one chunk, many writes", frames, {}, std::vector<size_t>(frames.size() / 97, 97)},
        {"one-byte chunks and writes", few.substr(0, 64), std::vector<size_t>(64, 1), std::vector<size_t>(64, 1)},
        {"empty body", "", {}, {}},
    };
    LoopbackHttpServer server;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Reply r = reply(200, cases[i].body);
        r.framing = Framing::chunked;
        r.chunks = cases[i].chunks;
        r.writes = cases[i].writes;
        server.route("/chunked" + std::to_string(i), r);
    }
    server.start(_pki.server(ServerName::all_names));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The HTTP chunks expected on the wire, built here independently of the server.
        std::string wire;
        size_t pos = 0;
        for (size_t size : c.chunks) {
            if (pos < c.body.size()) {
                char line[32];
                std::snprintf(line, sizeof(line), "%zx\r\n", std::min(size, c.body.size() - pos));
                wire += line + c.body.substr(pos, size) + "\r\n";
                pos += std::min(size, c.body.size() - pos);
            }
        }
        // Guarded because a chunk of length 0 is the end marker: written for an empty remainder,
        // it would appear twice.
        if (pos < c.body.size()) {
            char line[32];
            std::snprintf(line, sizeof(line), "%zx\r\n", c.body.size() - pos);
            wire += line + c.body.substr(pos) + "\r\n";
        }
        // The last chunk and the empty trailer. For the empty body this is the entire wire text.
        wire += "0\r\n\r\n";
        for (bool tls : {false, true}) {
            Fetch f;
            const std::string path = "/chunked" + std::to_string(i);
            f.url = tls ? server.https_url(path) : server.http_url(path);
            f.ca_file = _pki.ca_file();
            const Fetched decoded = fetch(f);
            EXPECT_EQ(CURLE_OK, decoded.code) << c.name;
            EXPECT_TRUE(c.body == decoded.body) << c.name << (tls ? " (https)" : " (http)");
            EXPECT_TRUE(has_line(decoded, "Transfer-Encoding: chunked")) << c.name;
            // Repeats the transfer with the chunk framing left in the body, so the exact layout on
            // the wire can be compared and not just the decoded content.
            f.raw = true;
            const Fetched raw = fetch(f);
            EXPECT_EQ(CURLE_OK, raw.code) << c.name;
            EXPECT_TRUE(wire == raw.body) << c.name << (tls ? " (https)" : " (http)");
        }
    }
}

TEST_F(LoopbackServerTest, EveryRequestIsRecordedAsReceived) {
    LoopbackHttpServer server;
    server.route("/upload", echo_body());
    server.route("/keep", reply(200, "kept"));
    server.route("/closing", reply(200, "closing", {{"Connection", "close"}}));
    server.route("/silence", silence());
    server.start(_pki.server(ServerName::all_names));

    const std::string big = pseudo_random_bytes(3 << 20, 11);  // asks for 100-continue
    Fetch upload;
    upload.url = server.https_url("/upload?a=1&b=%20x");
    upload.ca_file = _pki.ca_file();
    upload.headers = {"X-First: 1", "x-lower: two", "X-MiXeD-CaSe:  spaced value  "};
    upload.post = big;
    upload.post_set = true;
    const Fetched uploaded = fetch(upload);
    EXPECT_EQ(CURLE_OK, uploaded.code);
    EXPECT_TRUE(big == uploaded.body);

    Fetch chunked_upload;
    chunked_upload.url = server.http_url("/upload");
    // This header makes libcurl send the body in chunks without a Content-Length. The server must
    // undo the framing, since both the echo and the recorded body are compared with the plain
    // text.
    chunked_upload.headers = {"Transfer-Encoding: chunked"};
    chunked_upload.post = "sent in chunks";
    chunked_upload.post_set = true;
    EXPECT_EQ("sent in chunks", fetch(chunked_upload).body);

    // One handle: kept-alive requests share a connection, a closing answer ends it.
    CURL* handle = curl_easy_init();
    Fetch keep;
    // Reusing one handle is what lets libcurl keep the connection open between calls. The first
    // three requests share it, the answer to /closing ends it, and the last /keep needs a new one.
    keep.handle = handle;
    for (const char* path : {"/keep", "/keep", "/closing", "/keep"}) {
        keep.url = server.http_url(path);
        EXPECT_EQ(CURLE_OK, fetch(keep).code) << path;
    }
    curl_easy_cleanup(handle);

    Fetch proxied;
    proxied.url = "http://service.example.test/through/proxy?p=1";
    // The server plays the proxy, so the client connects to it and never looks up the host of the
    // URL. A proxied http request carries the absolute URL as its target, and with no route for
    // the path the answer is 404.
    proxied.proxy = server.http_url("");
    EXPECT_EQ(404, fetch(proxied).status);

    Fetch silent;
    silent.url = server.http_url("/silence");
    silent.timeout_ms = 500;
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, fetch(silent).code);

    // One upload, one chunked upload, four on the shared handle, one proxied and one silent make
    // 8.
    ASSERT_TRUE(server.wait_for_requests(8, milliseconds(5000)));
    // Waits briefly for a ninth, which would show a request that was repeated or recorded twice.
    EXPECT_FALSE(server.wait_for_requests(9, milliseconds(50)));
    const auto seen = server.requests();
    ASSERT_EQ(8u, seen.size());

    // The fetches ran one after another, so the records stand in the order of the calls above.
    const RecordedRequest& up = seen[0];
    EXPECT_EQ("POST", up.method);
    EXPECT_EQ("/upload", up.path);
    EXPECT_EQ("a=1&b=%20x", up.query);
    EXPECT_EQ("/upload?a=1&b=%20x", up.target);
    EXPECT_EQ("HTTP/1.1", up.version);
    EXPECT_TRUE(up.tls);
    EXPECT_TRUE(big == up.body);
    // Asked for in lower case: the lookup ignores the case of the name, while the list of headers
    // keeps it, as the X- names below show.
    EXPECT_EQ("100-continue", up.header("expect"));
    std::vector<std::string> custom;
    for (const auto& h : up.headers) {
        if (h.first[0] == 'X' || h.first[0] == 'x') {
            custom.push_back(h.first + "=" + h.second);
        }
    }
    // Order and spelling are kept, but blanks around a value are cut off: two on either side of
    // spaced value are gone.
    EXPECT_EQ((std::vector<std::string>{"X-First=1", "x-lower=two", "X-MiXeD-CaSe=spaced value"}), custom);

    EXPECT_EQ("sent in chunks", seen[1].body);
    EXPECT_EQ("chunked", seen[1].header("Transfer-Encoding"));
    // Hits are counted from 1 per route and across schemes; the first hit of /upload came over
    // https.
    EXPECT_EQ(2u, seen[1].route_hit);

    // Indexes 0 to 3 stand for seen[2] to seen[5], that is /keep, /keep, /closing and /keep. The
    // last is therefore the third hit of /keep, as /closing has its own count.
    const RecordedRequest* kept = &seen[2];
    EXPECT_FALSE(kept[0].tls);
    EXPECT_EQ(kept[0].connection, kept[1].connection);
    EXPECT_EQ(kept[0].connection, kept[2].connection);
    EXPECT_NE(kept[2].connection, kept[3].connection);
    EXPECT_NE(up.connection, kept[0].connection);
    EXPECT_EQ(1u, kept[0].route_hit);
    EXPECT_EQ(3u, kept[3].route_hit);

    EXPECT_EQ("http://service.example.test/through/proxy?p=1", seen[6].target);
    EXPECT_EQ("/through/proxy", seen[6].path);
    EXPECT_EQ("p=1", seen[6].query);
    EXPECT_EQ("service.example.test", seen[6].header("Host"));
    // 0 marks a request that matched no route. Its path and query are still split out of the
    // absolute target.
    EXPECT_EQ(0u, seen[6].route_hit);
    EXPECT_EQ("/silence", seen[7].path);
}

TEST_F(LoopbackServerTest, RoutesAnswerByHitAndThroughHandlers) {
    LoopbackHttpServer server;
    // Hit n gets the n-th reply, and the last one repeats: the fourth request to /retry is
    // answered with 200 like the third.
    server.route("/retry", {reply(503, "busy"), reply(500, "broken"), reply(200, "done")});
    // The hit count goes by path and leaves the query out, so /state?x and /state?y are hits 1 and
    // 2 of one route.
    server.route("/state", Handler([](const RecordedRequest& request) {
                     return reply(200, request.method + " " + request.query + " #" + std::to_string(request.route_hit));
                 }));
    // An exception from a handler must not bring the server down: it becomes a 500 with the
    // exception's text in the body.
    server.route("/throws",
                 Handler([](const RecordedRequest&) -> Reply { throw std::runtime_error("scripted fault"); }));
    server.start();
    const struct {
        std::string path;
        long status;
        std::string body;
    } steps[] = {
        {"/retry", 503, "busy"}, {"/retry", 500, "broken"}, {"/retry", 200, "done"}, {"/retry", 200, "done"},
        {"/state?x", 200, "GET x #1"}, {"/state?y", 200, "GET y #2"},
        {"/throws", 500, "handler failed: scripted fault"},
    };
    for (const auto& s : steps) {
        Fetch f;
        f.url = server.http_url(s.path);
        const Fetched got = fetch(f);
        EXPECT_EQ(s.status, got.status) << s.path;
        EXPECT_EQ(s.body, got.body) << s.path;
    }
    // A route replaced while the server runs starts counting again.
    server.route("/retry", {reply(202, "again")});
    Fetch f;
    f.url = server.http_url("/retry");
    EXPECT_EQ(202, fetch(f).status);
}

TEST_F(LoopbackServerTest, ServesManyConnectionsAtOnce) {
    constexpr int kClients = 32;
    LoopbackHttpServer server;
    Reply late = reply(200, "late");
    // Holds the first answer back long enough for all 32 requests to arrive. A server that took
    // connections one by one would have finished some before the last came in.
    late.delay = milliseconds(2000);
    server.route("/late", late);
    server.start(_pki.server(ServerName::all_names));

    std::atomic<int> finished{0};
    std::vector<Fetched> results(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // i is copied, as the loop variable changes while the thread runs. Each thread writes to
        // its own element of results, which was sized beforehand and does not move, so no lock is
        // needed.
        clients.emplace_back([&, i] {
            Fetch f;
            f.url = i % 2 == 0 ? server.https_url("/late") : server.http_url("/late");
            f.ca_file = _pki.ca_file();
            f.timeout_ms = 60000;
            results[i] = fetch(f);
            ++finished;
        });
    }
    // Every request is in while the first answer is still being held back.
    EXPECT_TRUE(server.wait_for_requests(kClients, milliseconds(30000)));
    EXPECT_EQ(0, finished.load());
    for (auto& client : clients) {
        client.join();
    }
    std::set<std::uint64_t> connections;
    for (const auto& request : server.requests()) {
        connections.insert(request.connection);
    }
    // Each client uses its own connection, so 32 requests must carry 32 different connection ids.
    EXPECT_EQ(static_cast<size_t>(kClients), connections.size());
    for (const auto& result : results) {
        EXPECT_EQ(CURLE_OK, result.code);
        EXPECT_EQ("late", result.body);
    }
}

TEST_F(LoopbackServerTest, StopEndsStalledTransfersPromptly) {
    const std::string content(100000, 's');
    Reply slow = reply(200, "late");
    // Far beyond the 10 s allowed below, so a stop that waited for the delay to pass would fail.
    slow.delay = milliseconds(60000);
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"silence", silence()},
        {"stall after the head", broken_off(reply(200, content), Cut::stall, 0)},
        {"stall inside the body", broken_off(reply(200, content), Cut::stall, 5000)},
        {"long trickle", trickle(content, 10, milliseconds(50))},
        {"long delay", slow},
    };
    for (const auto& c : cases) {
        for (bool tls : {false, true}) {
            LoopbackHttpServer server;
            server.route("/hold", c.reply);
            server.start(_pki.server(ServerName::all_names));
            Fetched got;
            std::thread client([&] {
                Fetch f;
                f.url = tls ? server.https_url("/hold") : server.http_url("/hold");
                f.ca_file = _pki.ca_file();
                // Longer than the time allowed for stopping, so the client's own timeout cannot be
                // what ends the transfer; the check against CURLE_OPERATION_TIMEDOUT relies on
                // this.
                f.timeout_ms = 120000;
                got = fetch(f);
            });
            // Stopping earlier could find no transfer under way, and the case would prove nothing
            // about stalled ones.
            ASSERT_TRUE(server.wait_for_requests(1, milliseconds(10000))) << c.name;
            const auto before = std::chrono::steady_clock::now();
            server.stop();
            client.join();
            // Taken after the join, so it covers both the stop and the client noticing that its
            // connection is gone. Joining also makes got readable here without a lock.
            const auto took = std::chrono::steady_clock::now() - before;
            EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
            EXPECT_NE(CURLE_OK, got.code) << c.name << (tls ? " (https)" : " (http)");
            EXPECT_NE(CURLE_OPERATION_TIMEDOUT, got.code) << c.name;
            // A second stop on a stopped server has to be harmless.
            server.stop();
        }
    }
}

}  // namespace

}  // namespace quendra::drovik::lumivex::test
