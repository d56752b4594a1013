/*
 * Runs one parser object over a table of URLs and compares the five parts it yields for each,
 * along with the log line written when the port text is refused. Reusing the object also checks
 * that no part of an earlier URL survives into the next result. Log lines pass through queues, so
 * the tests drain those or wait before they judge what was logged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/url_parser.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {

TEST(UrlParser, SplitsUrls) {
    struct Row {
        const char* url;
        const char* protocol;
        const char* host;
        // 0 stands for a URL without a port, for a refused port and for a literal ":0" alike; only
        // logged_port tells a refusal from the other two.
        int port;
        const char* path;
        const char* query;
        const char* logged_port;  // the port text of the log line, or null for none
    };
    const std::vector<Row> rows = {
        {"https://api.drovik.example/api/list?dir=/a&x=1", "https", "api.drovik.example", 0, "/api/list",
         "dir=/a&x=1", nullptr},
        {"http://127.0.0.1:8080/a/b", "http", "127.0.0.1", 8080, "/a/b", "", nullptr},
        {"https://h:443", "https", "h", 443, "", "", nullptr},
        {"HTTPS://Host.Example/", "HTTPS", "Host.Example", 0, "/", "", nullptr},
        // No scheme.
        {"api.drovik.example/path", "", "api.drovik.example", 0, "/path", "", nullptr},
        {"h:81?x=1", "", "h", 81, "", "x=1", nullptr},
        {"/only/a/path", "", "", 0, "/only/a/path", "", nullptr},
        // Query before path.
        {"https://h?q=/p/x", "https", "h", 0, "", "q=/p/x", nullptr},
        {"https://h:8443?q=/p", "https", "h", 8443, "", "q=/p", nullptr},
        {"https://h/p?a?b", "https", "h", 0, "/p", "a?b", nullptr},
        // IPv6 literals.
        {"https://[::1]:8443/x", "https", "[::1]", 8443, "/x", "", nullptr},
        {"https://[::1]/x", "https", "[::1]", 0, "/x", "", nullptr},
        {"http://[2001:db8::1]", "http", "[2001:db8::1]", 0, "", "", nullptr},
        {"http://[fe80::1%25en0]:80/", "http", "[fe80::1%25en0]", 80, "/", "", nullptr},
        {"http://::1/x", "http", "::1", 0, "/x", "", nullptr},
        {"http://[::1/x", "http", "[::1", 0, "/x", "", nullptr},
        // Odd ports.
        {"https://h:0/", "https", "h", 0, "/", "", nullptr},
        {"https://h:080/", "https", "h", 80, "/", "", nullptr},
        {"https://h:65535/", "https", "h", 65535, "/", "", nullptr},
        {"https://h:65536/", "https", "h", 0, "/", "", "65536"},
        {"https://h:99999999999999999999/", "https", "h", 0, "/", "", "99999999999999999999"},
        {"https://h:-1/", "https", "h", 0, "/", "", "-1"},
        {"https://h:+80/", "https", "h", 0, "/", "", "+80"},
        {"https://h: 80/", "https", "h", 0, "/", "", " 80"},
        {"https://h:80a?q", "https", "h", 0, "", "q", "80a"},
        {"https://h:/", "https", "h", 0, "/", "", ""},
        // A user-info part is neither host nor port.
        {"https://user:secret@h/p", "https", "h", 0, "/p", "", nullptr},
        {"https://user:secret@h:8080/p", "https", "h", 8080, "/p", "", nullptr},
        // Little or nothing.
        {"", "", "", 0, "", "", nullptr},
        {"https://", "https", "", 0, "", "", nullptr},
        {"://", "", "", 0, "", "", nullptr},
        {"?", "", "", 0, "", "", nullptr},
    };
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    base::UrlParser parser;
    // Fills every part before the first row, so a part that parse() fails to reset shows up as
    // "previous", 1, "/old" or "q".
    parser.parse("http://previous:1/old?q");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        // Drops the lines of the row before, or its port error would be taken for one of this row.
        capture.clear();
        parser.parse(row.url);
        EXPECT_EQ(row.protocol, parser.get_protocol());
        EXPECT_EQ(row.host, parser.get_host());
        EXPECT_EQ(row.port, parser.get_port());
        EXPECT_EQ(row.path, parser.get_path());
        EXPECT_EQ(row.query, parser.get_query());
        // Needed above all for the rows that expect no error: without it the check could run
        // before a wrongly written line had arrived.
        drain_queues();
        if (row.logged_port == nullptr) {
            EXPECT_FALSE(capture.contains("lexical_cast port error"));
        } else {
            EXPECT_TRUE(capture.contains(std::string("lexical_cast port error ") + row.logged_port));
        }
    }
}

TEST(UrlParser, BadPortIsLoggedWithoutTheRestOfTheUrl) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    base::UrlParser parser;
    // The port text ends at the slash, so "bad" is all that may be logged. The query holds values
    // that must stay out of the log.
    parser.parse("https://host.example:bad/api/diff?uk=1&sign=SIGNATURE-VALUE&rand=RAND-VALUE");
    EXPECT_EQ("host.example", parser.get_host());
    EXPECT_EQ(0, parser.get_port());
    EXPECT_EQ("uk=1&sign=SIGNATURE-VALUE&rand=RAND-VALUE", parser.get_query());
    // Makes sure the error line is there before the loop looks at the lines; with no lines
    // captured, the loop would check nothing.
    ASSERT_TRUE(capture.wait_for("lexical_cast port error bad"));
    drain_queues();
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(std::string::npos, line.text.find("SIGNATURE")) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find("host.example")) << line.text;
    }
}

}  // namespace quendra::drovik::lumivex::test
