// Requests through the engine against the loopback server: every kind of
// answer, ids and arguments, callbacks and their queue, cancelling.

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_engine.h"
#include "base/http/http_memory_block.h"
#include "support/http_engine_harness.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
using std::chrono::milliseconds;

// Runs downloads and uploads through an engine built anew for each test and judges them by what
// the recorder collected for their id. The usual path is to set a route on the server, start a
// request, which returns 0 and fills in the id, wait for that id in the recorder and only then
// read the outcome. An outcome's result is 0 for success, 1 for failure and 2 for a cancelled
// request, and it stands apart from the HTTP status and the libcurl code. The engine's own item
// for a request can outlive the recorded completion, so tests that depend on its removal poll the
// item count first.
std::string big_text(size_t size) { return pseudo_random_bytes(size, 7); }

// One row of the table below. The status and the libcurl code vary independently: a 404 page gives
// result 1 with 404 and 0, while a body cut short gives result 1 with 200 and CURLE_PARTIAL_FILE.
struct RouteCase {
    const char* name;
    std::function<void(LoopbackHttpServer&)> setup;
    const char* path;
    bool https;
    int result;
    int http_code;
    int curl_code;
    std::string body;
};

// The rows run one after another on the same engine and server, so a failed transfer must not
// spoil the next one. Success takes more than a 2xx status: 200 and 206 rows expect 0, but the 204
// row with its empty body expects 1.
TEST(HttpEngineRequest, EveryRouteKindEndsAsTheAnswerSays) {
    EngineHarness h;
    // 3 * 1024 * 1024 + 17 is 3145745 bytes; the odd 17 keeps the end of the body off any round
    // buffer size.
    const std::string large = big_text(3 * 1024 * 1024 + 17);
    const std::string huge = big_text(48u << 20);
    const std::string trickled = big_text(4000);
    Reply chunked = reply(200, "0123456789abcdefghij");
    chunked.framing = Framing::chunked;
    // The chunk sizes differ from the write sizes, so the frame borders and the pieces put on the
    // wire do not line up and the client has to join both.
    chunked.chunks = {1, 7, 3};
    chunked.writes = {2, 5, 1};
    Reply gzipped = reply(200, gzip_member("squeezed text"), {{"Content-Encoding", "gzip"}});
    Reply gzip_404 = reply(404, gzip_member("not here"), {{"Content-Encoding", "gzip"}});
    // A gzip stream may consist of several members. A decoder that stopped at the end of the first
    // would return "first " and lose the rest.
    Reply two_members = reply(200, gzip_member("first ") + gzip_member("second"), {{"Content-Encoding", "gzip"}});
    // The encoding name is matched as written in lower case; with "GZIP" the caller gets the
    // compressed bytes exactly as they were sent, still with result 0.
    Reply upper_gzip = reply(200, gzip_member("kept as sent"), {{"Content-Encoding", "GZIP"}});
    // A decoding failure does not fail the request: the row expects result 0 and the compressed
    // bytes, not a partly decoded text.
    Reply bad_crc = reply(200, with_bad_crc(gzip_member("spoiled")), {{"Content-Encoding", "gzip"}});
    Reply until_close = reply(200, "to the end");
    until_close.framing = Framing::until_close;
    const RouteCase cases[] = {
        {"plain 200 over https", [](LoopbackHttpServer& s) { s.route("/ok", reply(200, "hello")); }, "/ok", true, 0, 200, 0, "hello"},
        {"plain 200 over http", [](LoopbackHttpServer& s) { s.route("/ok", reply(200, "hello")); }, "/ok", false, 0, 200, 0, "hello"},
        {"404 keeps its page", [](LoopbackHttpServer& s) { s.route("/missing", reply(404, "no page")); }, "/missing", true, 1, 404, 0, "no page"},
        {"500 fails", [](LoopbackHttpServer& s) { s.route("/boom", reply(500, "oops")); }, "/boom", true, 1, 500, 0, "oops"},
        {"204 has no body", [](LoopbackHttpServer& s) { s.route("/empty", reply(204)); }, "/empty", true, 1, 204, 0, ""},
        {"large body grows past the doubling limit", [&](LoopbackHttpServer& s) { s.route("/large", reply(200, large)); }, "/large", true, 0, 200, 0, large},
        // Growing in fixed steps, each write would copy the whole body: far past the transfer time-out.
        {"48 MiB body in memory", [&](LoopbackHttpServer& s) { s.route("/huge", reply(200, huge)); }, "/huge", false, 0, 200, 0, huge},
        {"chunked with odd frame layout", [&](LoopbackHttpServer& s) { s.route("/chunked", chunked); }, "/chunked", true, 0, 200, 0, "0123456789abcdefghij"},
        {"body until close", [&](LoopbackHttpServer& s) { s.route("/close", until_close); }, "/close", false, 0, 200, 0, "to the end"},
        {"trickled body", [&](LoopbackHttpServer& s) { s.route("/trickle", trickle(trickled, 500, milliseconds(5))); }, "/trickle", true, 0, 200, 0, trickled},
        {"gzip decoded", [&](LoopbackHttpServer& s) { s.route("/gz", gzipped); }, "/gz", true, 0, 200, 0, "squeezed text"},
        {"gzip of two members", [&](LoopbackHttpServer& s) { s.route("/gz2", two_members); }, "/gz2", true, 0, 200, 0, "first second"},
        {"gzip on a 404", [&](LoopbackHttpServer& s) { s.route("/gz404", gzip_404); }, "/gz404", true, 1, 404, 0, "not here"},
        {"gzip in capitals is not decoded", [&](LoopbackHttpServer& s) { s.route("/GZ", upper_gzip); }, "/GZ", true, 0, 200, 0, gzip_member("kept as sent")},
        {"gzip with a bad CRC keeps the body", [&](LoopbackHttpServer& s) { s.route("/badgz", bad_crc); }, "/badgz", true, 0, 200, 0, with_bad_crc(gzip_member("spoiled"))},
        {"redirect chain", [](LoopbackHttpServer& s) {
             // The chain mixes a 301 and a 307 and ends at a 200. The caller sees one request with
             // one completion, and the status is that of the last answer.
             s.route("/r1", redirect(301, "/r2"));
             s.route("/r2", redirect(307, "/r3"));
             s.route("/r3", reply(200, "arrived", {{"X-Final", "yes"}}));
         }, "/r1", true, 0, 200, 0, "arrived"},
        {"redirect loop stops", [](LoopbackHttpServer& s) { s.route("/loop", redirect(302, "/loop")); }, "/loop", true, 1, 302, CURLE_TOO_MANY_REDIRECTS, ""},
        {"range answer 206", [](LoopbackHttpServer& s) { s.route("/part", reply(206, "partial", {{"Content-Range", "bytes 0-6/100"}})); }, "/part", true, 0, 206, 0, "partial"},
        {"early close", [](LoopbackHttpServer& s) { s.route("/cut", broken_off(reply(200, std::string(5000, 'x')), Cut::close, 100)); }, "/cut", true, 1, 200, CURLE_PARTIAL_FILE, std::string(100, 'x')},
        {"connection reset", [](LoopbackHttpServer& s) { s.route("/rst", broken_off(reply(200, std::string(5000, 'x')), Cut::reset, Reply::before_head)); }, "/rst", false, 1, 0, CURLE_RECV_ERROR, ""},
        {"no route is a 404", [](LoopbackHttpServer&) {}, "/nowhere", true, 1, 404, 0, "no route"},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Routes are added just before their row runs. The last row adds none, which is how it
        // gets the server's own 404.
        c.setup(h.server);
        const std::string url = c.https ? h.server.https_url(c.path) : h.server.http_url(c.path);
        int id = 0;
        ASSERT_EQ(0, h.engine->download_to_memory(url, "", {}, h.recorder.callback(), &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_EQ(c.result, o.result);
        EXPECT_EQ(c.http_code, o.http_code);
        EXPECT_EQ(c.curl_code, o.curl_code);
        // Long bodies are compared inside EXPECT_TRUE, because EXPECT_EQ would print both bodies,
        // up to 48 MiB each, when they differ.
        if (c.body.size() > 1000) {
            EXPECT_TRUE(c.body == o.body) << "body of " << o.body.size() << " bytes";
        } else if (!c.body.empty() || c.curl_code == 0) {
            // An empty expected body is checked only if libcurl reported no error, as for the 204.
            // The redirect loop and the reset connection also expect none, but their bodies are
            // left unchecked.
            EXPECT_EQ(c.body, o.body);
        }
        // Redirects, resets and early closes must each still give one completion, neither none nor
        // two.
        EXPECT_EQ(1, o.completions);
        EXPECT_TRUE(o.all_on_network_queue);
    }
    EXPECT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
}

// Both hops send X-Both, and only the first sends X-Hop. The headers left at the end must belong
// to the last answer alone, so those of a hop have to be thrown away when the next answer begins.
TEST(HttpEngineRequest, RedirectKeepsTheFinalHeadersAndHttpsNeverFollowsToHttp) {
    EngineHarness h;
    h.server.route("/hop", reply(301, "", {{"Location", "/end"}, {"X-Hop", "first"}, {"X-Both", "hop"}}));
    h.server.route("/end", reply(200, "end", {{"X-Both", "end"}, {"Content-Type", "text/plain"}}));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/hop"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    RequestOutcome o = h.recorder.outcome(id);
    EXPECT_EQ("end", o.body);
    EXPECT_EQ(0u, o.last_headers.count("x-hop"));
    // Finding "x-both" also shows that names are kept in lower case, which gives the zero count
    // for "x-hop" above its meaning.
    EXPECT_EQ("end", o.last_headers["x-both"]);

    // A signed https request is not downgraded.
    h.server.route("/down", redirect(302, h.server.http_url("/end")));
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/down"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    o = h.recorder.outcome(id);
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, o.curl_code);
    // The server's list holds every request so far: /hop, /end and /down. A followed downgrade
    // would add one without TLS. The check has to come before the /up request, which itself starts
    // over plain http.
    for (const RecordedRequest& r : h.server.requests()) {
        EXPECT_TRUE(r.tls) << r.path;
    }
    // Plain http may go up to https.
    h.server.route("/up", redirect(302, h.server.https_url("/end")));
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/up"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    EXPECT_EQ("end", h.recorder.outcome(id).body);
}

TEST(HttpEngineRequest, HeadersArriveGrowingAndAreReadableOnlyDuringComplete) {
    EngineHarness h;
    // X-Empty has no value and A has a one-letter name; both are expected to be missing from the
    // collected headers, while the other two arrive.
    h.server.route("/h", reply(200, "x", {{"Content-Type", "text/plain"}, {"X-One", "1"}, {"X-Empty", ""}, {"A", "short"}}));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/h"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    RequestOutcome o = h.recorder.outcome(id);
    EXPECT_EQ(1, o.connecting);
    EXPECT_GE(o.header_calls, 4);
    EXPECT_EQ("text/plain", o.content_type);
    EXPECT_EQ("1", o.last_headers["x-one"]);
    EXPECT_EQ(0u, o.last_headers.count("x-empty"));
    EXPECT_EQ(0u, o.last_headers.count("a"));
    // The headers live as long as the engine's item for the request. Without this wait the lookup
    // below could still find them just after the completion.
    ASSERT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
    std::string value;
    EXPECT_NE(0, h.engine->get_response_header(id, "Content-Type", value));
    // An empty name is a bad argument and gives 7, the code the download calls give for an empty
    // url.
    EXPECT_EQ(7, h.engine->get_response_header(id, "", value));
}

// The server sends 130 different names and then X-H0 a second time, 131 header lines in all.
TEST(HttpEngineRequest, ManyHeadersAreCappedAndTheFirstValueStays) {
    EngineHarness h;
    HeaderList headers;
    for (int i = 0; i < 130; ++i) {
        headers.emplace_back("X-H" + std::to_string(i), std::to_string(i));
    }
    headers.emplace_back("X-H0", "second");
    h.server.route("/many", reply(200, "m", headers));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/many"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    RequestOutcome o = h.recorder.outcome(id);
    EXPECT_EQ(0, o.result);
    // The surplus headers are dropped without failing the request: 101 entries remain.
    EXPECT_EQ(101u, o.last_headers.size());
    // The repeat comes after the cap has been reached, and still the stored "0" must not turn into
    // "second".
    EXPECT_EQ("0", o.last_headers["x-h0"]);
}

TEST(HttpEngineRequest, IdsCountFromTwoAndBadArgumentsLeaveTheIdAlone) {
    EngineHarness h;
    h.server.route("/ok", reply(200, "ok"));
    int first = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/ok"), "", {}, h.recorder.callback(), &first));
    // The numbering belongs to the engine instance, so this exact value holds only because the
    // harness has just built a new one.
    EXPECT_EQ(2, first);
    ASSERT_TRUE(h.recorder.wait_done(first));

    // Each call gets the address of the test's id. The rows about a missing id pointer ignore it
    // and pass nullptr themselves.
    struct Bad {
        const char* name;
        std::function<BrowserCode(int*)> call;
        BrowserCode expected;
    };
    http::HttpTaskCallback cb = h.recorder.callback();
    const std::string url = h.server.https_url("/ok");
    // Two codes are in use. Empty urls or paths, a negative offset and a missing id pointer give 7
    // for downloads and plain uploads. A scheme other than lower-case http or https gives 1, and
    // so does each bad argument of async_upload.
    const Bad bad[] = {
        {"empty url", [&](int* id) { return h.engine->download_to_memory("", "", {}, cb, id); }, 7},
        {"no id pointer", [&](int*) { return h.engine->download_to_memory(url, "", {}, cb, nullptr); }, 7},
        {"upper-case scheme", [&](int* id) { return h.engine->download_to_memory("HTTP://127.0.0.1/", "", {}, cb, id); }, 1},
        {"ftp", [&](int* id) { return h.engine->download_to_memory("ftp://127.0.0.1/x", "", {}, cb, id); }, 1},
        {"no scheme", [&](int* id) { return h.engine->download_to_memory("127.0.0.1/x", "", {}, cb, id); }, 1},
        {"upload empty url", [&](int* id) { return h.engine->upload_memory("", "b", "", {}, cb, id); }, 7},
        {"file empty path", [&](int* id) { return h.engine->download_to_file(url, 0, "", {}, "", false, cb, id); }, 7},
        {"file negative offset", [&](int* id) { return h.engine->download_to_file(url, -1, "", {}, "/tmp/x", false, cb, id); }, 7},
        {"async empty url", [&](int* id) { return h.engine->async_upload("", 1, "", {}, 0, 0, cb, id); }, 1},
        {"async negative length", [&](int* id) { return h.engine->async_upload(url, -1, "", {}, 0, 0, cb, id); }, 1},
        {"async no id pointer", [&](int*) { return h.engine->async_upload(url, 1, "", {}, 0, 0, cb, nullptr); }, 1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // A marker far above the ids this test hands out, so that any write to the id by a refused
        // call shows.
        int id = 12345;
        EXPECT_EQ(b.expected, b.call(&id));
        EXPECT_EQ(12345, id);
    }
    int next = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(url, "", {}, cb, &next));
    // The first request had 2, and the eleven refused calls in between used up no number.
    EXPECT_EQ(3, next);
    ASSERT_TRUE(h.recorder.wait_done(next));
    ASSERT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
    // Cancelling a request whose item has gone gives 1, hence the wait above; an id that was never
    // handed out gives 1 on resuming as well.
    EXPECT_EQ(1, h.engine->cancel_request(next));
    EXPECT_EQ(1, h.engine->sub_chunked_resume(999));
}

// The second upload has an empty body. It must go out as a POST with a length of zero and not turn
// into a GET.
TEST(HttpEngineRequest, UploadsSendTheirBodyAndAnEmptyBodyIsStillAPost) {
    EngineHarness h;
    h.server.route("/echo", echo_body());
    const std::string body = big_text(70000);
    int id = 0;
    ASSERT_EQ(0, h.engine->upload_memory(h.server.https_url("/echo"), body, "", {"X-Extra: 1"}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    EXPECT_TRUE(body == h.recorder.outcome(id).body);
    ASSERT_EQ(0, h.engine->upload_memory(h.server.https_url("/echo"), "", "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    EXPECT_EQ(0, h.recorder.outcome(id).result);
    std::vector<RecordedRequest> requests = h.server.requests();
    // The first upload was waited for before the second began, so the order of the two records is
    // certain.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("1", requests[0].header("X-Extra"));
    // For large posts libcurl may add "Expect: 100-continue" by itself and pause for the server's
    // go-ahead. No such header may be sent.
    EXPECT_EQ("", requests[0].header("Expect"));
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("", requests[1].body);
    // The explicit "0" tells an empty body from a request that gave no length at all.
    EXPECT_EQ("0", requests[1].header("Content-Length"));
}

// The total length is announced up front and the bytes are then fetched piece by piece through
// read_form_data while the transfer runs.
TEST(HttpEngineRequest, AsyncUploadPullsItsBodyThroughTheCallback) {
    EngineHarness h;
    h.server.route("/form", echo_body());
    const std::string payload = big_text(50000);
    std::atomic<size_t> handed(0);
    http::HttpTaskCallback cb = h.recorder.callback();
    // The reader captures by reference, so the payload, the counter and the harness must stay
    // alive until the request is done.
    cb.read_form_data = [&](int, boost::shared_ptr<http::HttpMemoryBlock>& block) -> BrowserCode {
        // The 50000 bytes go out as seven pieces of 7000 and a last one of 1000; the minimum keeps
        // the reader from passing the end of the payload.
        const size_t piece = std::min<size_t>(7000, payload.size() - handed);
        if (h.engine->transform_string_to_http_memory_block(payload.substr(handed, piece), block) != 0) {
            return 1;
        }
        handed += piece;
        return 0;
    };
    int id = 0;
    ASSERT_EQ(0, h.engine->async_upload(h.server.https_url("/form"), payload.size(), "", {}, 0, 0, cb, &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    RequestOutcome o = h.recorder.outcome(id);
    EXPECT_EQ(0, o.result);
    // The echoed body is a multipart form around the payload, so the test searches within it
    // instead of comparing the whole.
    EXPECT_NE(std::string::npos, o.body.find(payload));
    EXPECT_NE(std::string::npos, o.body.find("name=\"filename\""));
    EXPECT_NE(std::string::npos, o.body.find("application/octet-stream"));

    struct FailingReader {
        const char* name;
        http::HttpTaskCallback::ReadFormData reader;
    } failing[] = {
        {"a reader that gives up", [](int, boost::shared_ptr<http::HttpMemoryBlock>&) -> BrowserCode { return 1; }},
        // Asked again and again, it would spin inside libcurl for ever.
        {"a reader that hands over an empty block",
         [&](int, boost::shared_ptr<http::HttpMemoryBlock>& block) -> BrowserCode {
             if (h.engine->transform_string_to_http_memory_block("x", block) != 0) {
                 return 1;
             }
             char* last = nullptr;
             // Moving the start of the one-byte block to its end leaves nothing to read in it,
             // although the reader itself reports success.
             block->get_last(&last);
             block->set_first(last);
             return 0;
         }},
    };
    for (const FailingReader& f : failing) {
        SCOPED_TRACE(f.name);
        cb.read_form_data = f.reader;
        // 100 bytes are announced and none are delivered, so the upload cannot finish normally.
        ASSERT_EQ(0, h.engine->async_upload(h.server.https_url("/form"), 100, "", {}, 0, 0, cb, &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        EXPECT_EQ(1, h.recorder.outcome(id).result);
        // The transfer ends with the same libcurl code as a cancelled one, but the result is 1 and
        // not 2, since nobody cancelled it.
        EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, h.recorder.outcome(id).curl_code);
    }
}

TEST(HttpEngineRequest, UploadWhoseBodyCannotBeCopiedIsRefusedNotSentEmpty) {
    EngineHarness h;
    h.server.route("/echo", echo_body());
    // Every block of the smallest size is held, as thousands of queued sub-chunks would hold them.
    std::vector<boost::shared_ptr<http::HttpMemoryBlock> > held;
    boost::shared_ptr<http::HttpMemoryBlock> block;
    // Keeping each block in the vector stops it from going back to the pool, so the loop ends when
    // the pool refuses another block of this size.
    while (h.engine->transform_string_to_http_memory_block("x", block) == 0) {
        held.push_back(block);
    }
    const std::string body = "{\"op\":\"delete\",\"fid\":42}";
    int id = 12345;
    // 6 is the answer when no block can be had. The copy is made before anything is queued, so the
    // id stays untouched and no item is left behind.
    EXPECT_EQ(6, h.engine->upload_memory(h.server.http_url("/echo"), body, "", {}, h.recorder.callback(), &id));
    EXPECT_EQ(12345, id);
    EXPECT_EQ(0u, h.engine->trans_item_count_for_testing());
    unsigned capacity = 0;
    // The capacity names the size class to release, so it is read while a block is still held.
    ASSERT_EQ(0, held.front()->get_capacity(&capacity));
    held.clear();
    // Lets the pool serve this size again; the same upload, refused a moment ago, must now go
    // through.
    h.engine->unalloc(capacity);
    ASSERT_EQ(0, h.engine->upload_memory(h.server.http_url("/echo"), body, "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    std::vector<RecordedRequest> requests = h.server.requests();
    // One record for two attempts: the refused upload never reached the server, not even with an
    // empty body.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(body, requests[0].body);
}

// Eight threads start eight requests each, and each query is different, such as "3-5" for the
// sixth request of the fourth thread.
TEST(HttpEngineRequest, ConcurrentRequestsFromEightThreadsEachCompleteOnce) {
    EngineHarness h;
    h.server.route("/n", [](const RecordedRequest& r) { return reply(200, "q=" + r.query); });
    std::mutex mutex;
    std::vector<int> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run; everything else is shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                int id = 0;
                const std::string query = std::to_string(t) + "-" + std::to_string(i);
                if (h.engine->download_to_memory(h.server.https_url("/n?" + query), "", {}, h.recorder.callback(), &id) == 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    ids.push_back(id);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // A refused request adds no id, so it shows here as a count below 64. The threads have been
    // joined, so the list can be read without the mutex.
    ASSERT_EQ(64u, ids.size());
    // Putting the ids in a set removes duplicates; fewer than 64 would mean two threads were given
    // the same number.
    EXPECT_EQ(64u, std::set<int>(ids.begin(), ids.end()).size());
    for (int id : ids) {
        ASSERT_TRUE(h.recorder.wait_done(id));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_EQ(0, o.result);
        EXPECT_EQ(1, o.completions);
        // Completion must be the last callback of a request.
        EXPECT_EQ(0, o.after_complete);
        EXPECT_TRUE(o.all_on_network_queue);
        EXPECT_EQ(0u, o.body.find("q="));
    }
    EXPECT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
}

TEST(HttpEngineRequest, MoreRequestsThanOneBlockClassHoldsBetweenSweepsAllSucceed) {
    // A delivered body's block goes back to the pool at once: without that the
    // pool refuses a class after 2048 blocks until its 30-second sweep.
    EngineHarness h;
    h.server.route("/small", reply(200, std::string(100, 'b')));
    // More than the 2048 blocks named above, so the run can succeed only if blocks come back along
    // the way.
    const size_t total = 2200;
    std::vector<int> ids;
    for (size_t i = 0; i < total; ++i) {
        // Keeps at most 32 requests open, so blocks in honest use stay far below the limit. The
        // subtraction cannot wrap: each earlier id is already in the list when the completions are
        // counted.
        ASSERT_TRUE(wait_until([&] { return ids.size() - h.recorder.completed_count() < 32; }));
        int id = 0;
        ASSERT_EQ(0, h.engine->download_to_memory(h.server.http_url("/small"), "", {}, h.recorder.callback(), &id));
        ids.push_back(id);
    }
    size_t failed = 0;
    for (int id : ids) {
        ASSERT_TRUE(h.recorder.wait_done(id));
        // Failures are added up so that a drained pool gives one clear number instead of hundreds
        // of messages.
        failed += h.recorder.outcome(id).result != 0 ? 1 : 0;
    }
    EXPECT_EQ(0u, failed);
}

// The server never ends the stall and the transfer's time-out is far off, so
// only the cancel can end it; libcurl's next progress call, about a second
// later, carries it out.
TEST(HttpEngineRequest, StalledTransferEndsOnCancelAndTheHandleServesTheNext) {
    EngineHarness h;
    // The server announces 100000 bytes, sends 1000 and then goes quiet with the connection still
    // open.
    h.server.route("/stall", broken_off(reply(200, std::string(100000, 's')), Cut::stall, 1000));
    h.server.route("/after", reply(200, "after"));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/stall"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(wait_until([&] { return h.recorder.outcome(id).connecting == 1; }));
    ASSERT_TRUE(h.server.wait_for_requests(1, std::chrono::seconds(5)));
    // The server has the request by now; the pause gives the first bytes time to arrive, so that
    // the cancel meets a transfer stuck in its body.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(0, h.engine->cancel_request(id));
    ASSERT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(20)));
    RequestOutcome o = h.recorder.outcome(id);
    // 2 sets a cancelled request apart from a failed one. The libcurl code cannot, since a failing
    // upload reader ends with the same one.
    EXPECT_EQ(2, o.result);
    EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, o.curl_code);
    int next = 0;
    // The next request must not inherit the cancelled state or the leftover bytes of the stalled
    // answer.
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/after"), "", {}, h.recorder.callback(), &next));
    ASSERT_TRUE(h.recorder.wait_done(next));
    EXPECT_EQ(0, h.recorder.outcome(next).result);
    EXPECT_EQ("after", h.recorder.outcome(next).body);
}

TEST(HttpEngineRequest, TimeoutsEndSilentServers) {
    EngineHarness h;
    h.server.route("/silent", silence());
    // The second value is the overall limit in seconds. It must be set before the request starts.
    ASSERT_EQ(0, h.engine->set_timeout(2, 1, 30000));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/silent"), "", {}, h.recorder.callback(), &id));
    // The time-out ends it after a second; the bound leaves room for a slow, loaded machine.
    ASSERT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(30)));
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, h.recorder.outcome(id).curl_code);
    EXPECT_EQ(1, h.recorder.outcome(id).result);
}

// An exception thrown by the caller's code must be caught inside the engine and must not keep it
// from clearing up the request.
TEST(HttpEngineRequest, ThrowingCallbackIsLoggedAndTheRequestStillFinishes) {
    EngineHarness h;
    LogCapture capture;
    capture.install();
    h.server.route("/ok", reply(200, "ok"));
    int id = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/ok"), "", {}, h.recorder.throwing_callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    // Both parts matter: the engine's text names the callback that threw, and "caller failure" is
    // the exception's own message.
    EXPECT_TRUE(capture.wait_for("HttpEngine::on_notify_http_task_complete exception caller failure"));
    EXPECT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
    // A second request shows that the queue which ran the throwing callback still delivers.
    int next = 0;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/ok"), "", {}, h.recorder.callback(), &next));
    ASSERT_TRUE(h.recorder.wait_done(next));
    EXPECT_EQ("ok", h.recorder.outcome(next).body);
}

// The observers are registered in the opposite order to their names, so a call order by
// registration would give "b" before "a".
TEST(HttpEngineRequest, ObserversSeeEveryTransferInNameOrder) {
    EngineHarness h;
    h.server.route("/ok", reply(200, "ok"));
    h.server.route("/gone", reply(410));
    std::mutex mutex;
    std::vector<std::string> seen;
    auto observer = [&](const std::string& name) {
        // The name is copied because the returned function outlives the parameter; the list and
        // its mutex are shared by reference.
        return [&, name](int http_code, int curl_code, std::string url) -> BrowserCode {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the part from the last slash is kept, such as "/ok", so the expected lines do
            // not depend on the server's port.
            seen.push_back(name + " " + std::to_string(http_code) + " " + std::to_string(curl_code) + " " +
                           url.substr(url.rfind('/')));
            return 0;
        };
    };
    // The engine's own host-address cache watches under "http_dns" from its start.
    h.engine->http_complete_unregister("http_dns");
    h.engine->http_complete_register("web_url_manager", observer("b"));
    h.engine->http_complete_register("http_dns", observer("a"));
    // The name is already taken, so the first observer stays and "dropped" must not turn up in the
    // list.
    h.engine->http_complete_register("http_dns", observer("dropped"));
    // Removing a name nobody registered must leave the others in place.
    h.engine->http_complete_unregister("nobody");
    int id = 0;
    // With no callbacks set there is nothing for the recorder to wait on, so the test waits for
    // the two observer entries instead. They also show that observers do not depend on the
    // caller's callbacks.
    http::HttpTaskCallback none;
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/ok"), "", {}, none, &id));
    ASSERT_TRUE(wait_until([&] { std::lock_guard<std::mutex> l(mutex); return seen.size() == 2; }));
    ASSERT_EQ(0, h.engine->download_to_memory(h.server.https_url("/gone"), "", {}, h.recorder.callback(), &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    // The list is read as soon as the recorder has its completion, so the observers have to be
    // told before the caller is.
    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<std::string> expected = {"a 200 0 /ok", "b 200 0 /ok", "a 410 0 /gone", "b 410 0 /gone"};
    EXPECT_EQ(expected, seen);
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
