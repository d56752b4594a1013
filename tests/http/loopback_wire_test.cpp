// The loopback server's wire layouts and request reading, without sockets.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback/http_reply.h"
#include "support/loopback/http_request.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {

namespace {

// Sizes in both lists count body bytes only, never the chunk lines around them. Body bytes beyond
// the end of a list go into one last chunk or one last write. The status stays at Reply's default,
// which the head test expects to come out as 200 OK.
Reply chunked(std::string body, std::vector<size_t> chunks, std::vector<size_t> writes) {
    Reply out;
    out.body = std::move(body);
    out.framing = Framing::chunked;
    out.chunks = std::move(chunks);
    out.writes = std::move(writes);
    return out;
}

// With chunks {4} and writes {2, 3} over "abcdef", the first write takes "ab" and the size line
// before it. The second takes "cde", so it also carries the CR LF that ends the first chunk and
// the size line "2" of the next. The last write gets "f", its CR LF and the zero chunk.
TEST(LoopbackWire, BodyWritesFollowTheLayout) {
    // The number given to broken_off counts body bytes too. A cut at 3 with a first write of 2
    // gives "ab" and then "c", with no CR LF because the chunk of 4 is unfinished. A cut at 99
    // lets both bytes of "ab" and their CR LF through and drops only the zero chunk.
    const struct {
        const char* name;
        Reply reply;
        std::vector<std::string> writes;
    } cases[] = {
        {"one write by default", reply(200, "abcdef"), {"abcdef"}},
        {"writes of the body, the rest in one",
         [] {
             Reply r = reply(200, "abcdef");
             // One byte, then two, which leaves "def" for the final write.
             r.writes = {1, 2};
             return r;
         }(),
         {"a", "bc", "def"}},
        {"chunk lines travel with their first byte, CR LF with the last",
         chunked("abcdef", {4}, {2, 3}),
         {"4\r\nab", "cd\r\n2\r\ne", "f\r\n0\r\n\r\n"}},
        {"a chunk boundary on a write boundary",
         chunked("abcdef", {2, 2}, {2, 2}),
         {"2\r\nab\r\n", "2\r\ncd\r\n", "2\r\nef\r\n0\r\n\r\n"}},
        {"several chunks in one write, hex sizes",
         chunked(std::string(17, 'x') + "yz", {17, 1}, {}),
         {"11\r\n" + std::string(17, 'x') + "\r\n1\r\ny\r\n1\r\nz\r\n0\r\n\r\n"}},
        {"zero sizes are skipped", chunked("abc", {0, 1, 0}, {0, 2}), {"1\r\na\r\n2\r\nb", "c\r\n0\r\n\r\n"}},
        {"an empty chunked body is the last chunk alone", chunked("", {}, {}), {"0\r\n\r\n"}},
        {"a cut inside a chunk omits the last chunk",
         broken_off(chunked("abcdef", {4}, {2}), Cut::close, 3),
         {"4\r\nab", "c"}},
        {"a cut after every byte still omits the last chunk",
         broken_off(chunked("ab", {}, {}), Cut::stall, 99),
         {"2\r\nab\r\n"}},
        {"a cut after some bytes of a plain body", broken_off(reply(200, "abcdef"), Cut::reset, 4), {"abcd"}},
        {"no body for 204", reply(204, "ignored"), {}},
        {"a trickle", trickle("abcdefg", 3, std::chrono::milliseconds(1)), {"abc", "def", "g"}},
    };
    for (const auto& c : cases) {
        // Comparing vectors checks where each write ends as well as its bytes, so two writes
        // merged into one would fail although the stream is the same.
        EXPECT_EQ(c.writes, plan_wire(c.reply, false, false).body_writes) << c.name;
    }
}

// The framing decides which header is added: a length, Transfer-Encoding, or only Connection:
// close. A length given by the reply in any letter case suppresses the computed one and is sent as
// it stands, so "9" goes out for a body of three bytes.
TEST(LoopbackWire, HeadCarriesStatusHeadersAndFraming) {
    const struct {
        const char* name;
        Reply reply;
        bool head_request;
        bool client_close;
        std::string head;
        // True for framing until close, a client that asked to close, a cut and silence. The first
        // three also announce it with Connection: close; silence has no head to carry it.
        bool closes;
    } cases[] = {
        {"standard reason and length", reply(200, "abc", {{"X-A", "1"}}), false, false,
         "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 3\r\n\r\n", false},
        {"own reason, raw lines after the headers",
         [] {
             Reply r = reply(599, "", {{"a", "b"}});
             r.reason = "Odd Reason";
             // Raw lines follow the name and value pairs and precede the framing header. They are
             // kept byte for byte, including the blanks at the end of the second one.
             r.raw_header_lines = {"X-Empty:", "X-Spaced:   gzip   "};
             return r;
         }(),
         false, false,
         "HTTP/1.1 599 Odd Reason\r\na: b\r\nX-Empty:\r\nX-Spaced:   gzip   \r\nContent-Length: 0\r\n\r\n", false},
        {"a given length is not added again", reply(200, "abc", {{"content-length", "9"}}), false, false,
         "HTTP/1.1 200 OK\r\ncontent-length: 9\r\n\r\n", false},
        {"chunked", chunked("abc", {}, {}), false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         false},
        {"until close",
         [] {
             Reply r = reply(200, "abc");
             // No length is sent here, so only the end of the connection marks the end of the
             // body. That is why closes is expected although the client did not ask for it.
             r.framing = Framing::until_close;
             return r;
         }(),
         false, false, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
        {"the client asked to close", reply(404), false, true,
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true},
        {"a cut closes", broken_off(reply(200, "ab"), Cut::stall, 1), false, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n", true},
        {"silence sends nothing", silence(), false, false, "", true},
        {"HEAD gets the length without the body", reply(200, "abcd"), true, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        const auto plan = plan_wire(c.reply, c.head_request, c.client_close);
        EXPECT_EQ(c.head, plan.head) << c.name;
        EXPECT_EQ(c.closes, plan.closes) << c.name;
        // A HEAD reply announces the length, 4 here, but must not send the bytes: a client would
        // take them for the start of the next response on the same connection.
        if (c.head_request) {
            EXPECT_TRUE(plan.body_writes.empty()) << c.name;
        }
    }
}

TEST(LoopbackWire, RequestsAreReadWholeAndInOrder) {
    // Three requests stand back to back, so each must end exactly where the next begins. The
    // second has chunks of 3 and 1 bytes, with an extension and a trailer that must not leak into
    // its body.
    const std::string wire =
        "POST /up?x=1 HTTP/1.1\r\nHost: h\r\nX-MiXeD:  v  \r\nContent-Length: 5\r\n\r\nhello"
        "PUT /chunks HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3;ext=1\r\nabc\r\n1\r\nd\r\n0\r\nX-Trailer: t\r\n\r\n"
        "GET http://proxy.example.test:81/via/proxy?q HTTP/1.1\r\n\r\n";
    // Byte by byte, and all at once: the same three requests.
    for (size_t step : {size_t(1), wire.size()}) {
        HttpRequestParser parser;
        std::vector<RecordedRequest> got;
        for (size_t pos = 0; pos < wire.size(); pos += step) {
            auto state = parser.feed(wire.data() + pos, std::min(step, wire.size() - pos));
            // One feed can complete several requests. take() hands over the finished one, and
            // feeding zero bytes makes the parser go on with what it already holds. When the whole
            // wire arrives at once, a single take() here would collect only the first request.
            while (state == HttpRequestParser::State::complete) {
                got.push_back(parser.take());
                state = parser.feed(nullptr, 0);
            }
            ASSERT_NE(HttpRequestParser::State::bad, state) << pos;
        }
        ASSERT_EQ(3u, got.size()) << step;
        EXPECT_EQ("POST", got[0].method);
        EXPECT_EQ("/up", got[0].path);
        EXPECT_EQ("x=1", got[0].query);
        EXPECT_EQ("hello", got[0].body);
        // Host, X-MiXeD and Content-Length. The assertion also guards the indexing below.
        ASSERT_EQ(3u, got[0].headers.size());
        // The name keeps the letter case it was sent with, the value loses the blanks around it,
        // and lookup by name ignores case.
        EXPECT_EQ("X-MiXeD", got[0].headers[1].first);
        EXPECT_EQ("v", got[0].headers[1].second);
        EXPECT_EQ("v", got[0].header("x-mixed"));
        EXPECT_EQ("abcd", got[1].body);
        // The target stays as sent, while path and query come from it with the scheme and
        // authority removed.
        EXPECT_EQ("http://proxy.example.test:81/via/proxy?q", got[2].target);
        EXPECT_EQ("/via/proxy", got[2].path);
        EXPECT_EQ("q", got[2].query);
    }
}

// Broken syntax gives 400, a version that is not supported 505, and a body above the cap 413. The
// last is refused on the declared length alone, as no body byte follows the head. In the final
// case the chunk size is 1, so "b" stands where the CR has to be.
TEST(LoopbackWire, MalformedRequestsAreRefused) {
    const struct {
        const char* name;
        std::string wire;
        int status;
    } cases[] = {
        {"no version", "GET /\r\n\r\n", 400},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", 505},
        {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", 400},
        {"blank inside a name", "GET / HTTP/1.1\r\nX A: b\r\n\r\n", 400},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"body above the cap", "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", 413},
        {"chunk size not hex", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk without its CR LF", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400},
    };
    for (const auto& c : cases) {
        HttpRequestParser parser;
        EXPECT_EQ(HttpRequestParser::State::bad, parser.feed(c.wire.data(), c.wire.size())) << c.name;
        EXPECT_EQ(c.status, parser.error_status()) << c.name;
    }
}

TEST(LoopbackWire, ContinueIsOfferedOnceWhileTheBodyIsMissing) {
    HttpRequestParser parser;
    // The head is complete but both body bytes are missing, the state in which a client waits for
    // the interim reply.
    const std::string head = "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    EXPECT_EQ(HttpRequestParser::State::need_more, parser.feed(head.data(), head.size()));
    EXPECT_TRUE(parser.take_continue());
    // The first call used up the offer, so a caller can ask after each feed without sending 100
    // Continue twice.
    EXPECT_FALSE(parser.take_continue());
    EXPECT_EQ(HttpRequestParser::State::complete, parser.feed("ok", 2));
    EXPECT_EQ("ok", parser.take().body);
}

TEST(LoopbackBodies, GzipMembersAndTheirFaults) {
    // 10000 bytes once decoded, half of them one repeated letter.
    const std::string a = pseudo_random_bytes(5000, 1) + std::string(5000, 'a');
    const std::string b = "second member";
    const std::string one = gzip_member(a, 9);
    const struct {
        const char* name;
        std::string body;
        bool ok;
        // A failure must leave no partial output, even when a whole valid member comes before the
        // garbage. The truncated case loses 3 of the 8 trailer bytes, so all data is present but
        // the length field is incomplete.
        std::string decoded;
    } cases[] = {
        {"one member", one, true, a},
        {"two members in order", one + gzip_member(b, 1), true, a + b},
        {"bad CRC", with_bad_crc(one), false, ""},
        {"bad length", with_bad_length(one), false, ""},
        {"truncated", one.substr(0, one.size() - 3), false, ""},
        {"cut inside the data", one.substr(0, one.size() / 2), false, ""},
        {"garbage after the member", one + "xyz", false, ""},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(c.ok, gunzip(c.body, out)) << c.name;
        EXPECT_EQ(c.decoded, out) << c.name;
    }
}

TEST(LoopbackBodies, LengthPrefixedFramesAreHexLengthsBetweenCrLf) {
    // 26 is written as 1a. The empty string becomes "0" and a single CR LF, without the second CR
    // LF that follows data.
    EXPECT_EQ("1a\r\n" + std::string(26, 'p') + "\r\n1\r\nq\r\n0\r\n",
              length_prefixed_frames({std::string(26, 'p'), "q", ""}));
    // The zero frame comes only from an empty string in the list; no terminator is added for an
    // empty list.
    EXPECT_EQ("", length_prefixed_frames({}));
}

}  // namespace

}  // namespace quendra::drovik::lumivex::test
