// No secret reaches the log, even with every libcurl diagnostic piece logged.

#include <string>

#include <gtest/gtest.h>

#include "base/http/http_log_redaction.h"
#include "support/http_engine_harness.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;

// Sends login requests over https and then http whose cookies, headers and query all carry values
// with the word SECRET in them, and searches every captured log line for that word. A second test
// hands single diagnostic pieces straight to the redaction function and compares the exact text
// that comes back. The first test needs an order: capture on before the first request, queues
// drained before the lines are read.
TEST(HttpEngineLog, NoSecretInAnyLineAtTheHighestDebugLevel) {
    EngineHarness h;
    LogCapture capture;
    capture.install();
    h.server.route("/login", reply(302, "", {{"Location", "/home?rand=SECRET-RAND-2"},
                                             {"Set-Cookie", "tok=SECRET-SET; Path=/"},
                                             {"Set-Cookie", "BDUSS=SECRET-SET-2; Domain=127.0.0.1"}}));
    h.server.route("/home", echo_cookie());
    // The two secret header names differ in case, so matching has to ignore it. X-Plain is the
    // control that must stay readable.
    const std::vector<std::string> headers = {"Authorization: Bearer SECRET-AUTH",
                                              "proxy-authorization: Basic SECRET-PROXY", "X-Plain: visible"};
    for (const bool https : {true, false}) {
        const std::string url = (https ? h.server.https_url("/login") : h.server.http_url("/login")) +
                                "?devuid=1&rand=SECRET-RAND&time=1";
        int id = 0;
        ASSERT_EQ(0, h.engine->download_to_memory(url, "STOKEN=SECRET-CALLER; Domain=127.0.0.1", headers,
                                                  h.recorder.callback(), &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        // The cookie must really have been stored and sent on to /home; otherwise its absence from
        // the log would prove nothing.
        EXPECT_NE(std::string::npos, h.recorder.outcome(id).body.find("SECRET-SET"));
    }
    ASSERT_TRUE(capture.wait_for("X-Plain: visible"));
    drain_queues();
    size_t debug_lines = 0;
    for (const LogLine& line : capture.lines()) {
        EXPECT_EQ(std::string::npos, line.text.find("SECRET")) << line.text;
        debug_lines += line.text.find("info type = ") != std::string::npos ? 1 : 0;
    }
    // Guards against passing on an empty log: the diagnostic lines must be there in number.
    EXPECT_GT(debug_lines, 10u);
    EXPECT_TRUE(capture.contains("Set-Cookie: [redacted]") || capture.contains("set-cookie: [redacted]"));
}

// Near misses matter as much as hits: "operand=keep" ends in "rand=keep" but is another parameter
// and must survive unchanged.
TEST(HttpEngineLog, DiagnosticPiecesAreRedactedLineByLine) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Cookie: a=1; b=2\r\n", "Cookie: [redacted]\r\n"},
        {"set-cookie : x=y\r\n", "set-cookie: [redacted]\r\n"},
        {"Authorization: Basic abc\r\nHost: h\r\n", "Authorization: [redacted]\r\nHost: h\r\n"},
        {"Proxy-Authorization: Basic abc", "Proxy-Authorization: [redacted]"},
        {"GET /a?x=1&rand=abcdef&time=2 HTTP/1.1\r\n", "GET /a?x=1&rand=[redacted]&time=2 HTTP/1.1\r\n"},
        {"GET /a?rand=abc HTTP/1.1", "GET /a?rand=[redacted] HTTP/1.1"},
        {"GET /a?operand=keep HTTP/1.1", "GET /a?operand=keep HTTP/1.1"},
        {"Added cookie tok=\"v\" for domain h, path /, expire 0\n", "Added cookie [redacted]\n"},
        {"Replaced cookie tok=\"v\"", "Replaced cookie [redacted]"},
        {"Content-Type: text/plain\r\n", "Content-Type: text/plain\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The length goes in separately because libcurl's debug data is not zero-terminated.
        EXPECT_EQ(c.out, http::redact_curl_debug_piece(c.in, std::string(c.in).size()));
    }
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
