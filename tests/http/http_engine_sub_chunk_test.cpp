// Sub-chunked delivery: frames cut from a response body reach the caller one
// at a time, exactly once and in order, the last one with the completion.

#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_engine_defs.h"
#include "support/http_engine_harness.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace http = quendra::drovik::base::http;
using std::chrono::milliseconds;

std::vector<std::string> payloads(size_t count, size_t size) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back(std::to_string(i) + ":" + pseudo_random_bytes(size, static_cast<unsigned>(i + 1)));
    }
    return out;
}

// What the caller got, sub-chunks then the completion's body.
std::vector<std::string> delivered(const RequestOutcome& o) {
    std::vector<std::string> all = o.chunks;
    all.push_back(o.body);
    return all;
}

struct Layout {
    const char* name;
    size_t frames;
    size_t frame_size;
    std::vector<size_t> chunks;
    std::vector<size_t> writes;
    milliseconds gap;
};

TEST(HttpEngineSubChunk, FramesArriveOnceInOrderTheLastWithTheCompletion) {
    EngineHarness h;
    const Layout layouts[] = {
        {"five frames in one write", 5, 100, {}, {}, milliseconds(0)},
        {"frames straddling chunks and writes", 30, 300, {13, 700, 5, 4096}, {7, 3, 1000, 11, 5000}, milliseconds(1)},
        {"many frames in one write, enough to pause", 40, 1000, {}, {}, milliseconds(0)},
        {"a trickle of small writes", 12, 50, {}, std::vector<size_t>(200, 9), milliseconds(1)},
        {"a single frame", 1, 64, {}, {}, milliseconds(0)},
    };
    for (const Layout& layout : layouts) {
        for (Consumer consumer : {Consumer::fast, Consumer::slow}) {
            SCOPED_TRACE(std::string(layout.name) + (consumer == Consumer::fast ? ", fast consumer" : ", slow consumer"));
            const std::vector<std::string> sent = payloads(layout.frames, layout.frame_size);
            Reply r = reply(200, length_prefixed_frames(sent));
            if (!layout.chunks.empty()) {
                r.framing = Framing::chunked;
                r.chunks = layout.chunks;
            }
            r.writes = layout.writes;
            r.write_gap = layout.gap;
            h.server.route("/frames", r);
            int id = 0;
            ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.https_url("/frames"), "{}", "", {},
                                                              h.recorder.callback(consumer), true, &id));
            ASSERT_TRUE(h.recorder.wait_done(id));
            std::this_thread::sleep_for(milliseconds(50));
            RequestOutcome o = h.recorder.outcome(id);
            EXPECT_EQ(0, o.result);
            EXPECT_EQ(200, o.http_code);
            EXPECT_EQ(1, o.completions);
            EXPECT_EQ(0, o.after_complete);
            EXPECT_TRUE(o.all_on_network_queue);
            EXPECT_TRUE(sent == delivered(o)) << o.chunks.size() << " sub-chunks";
        }
    }
    EXPECT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
}

TEST(HttpEngineSubChunk, GzipBodyIsDecodedThenCutAtCompletion) {
    EngineHarness h;
    const std::vector<std::string> sent = payloads(15, 2000);
    h.server.route("/gz", reply(200, gzip_member(length_prefixed_frames(sent)), {{"Content-Encoding", "gzip"}}));
    for (Consumer consumer : {Consumer::fast, Consumer::slow}) {
        int id = 0;
        ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.https_url("/gz"), "{}", "", {},
                                                          h.recorder.callback(consumer), true, &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_EQ(0, o.result);
        EXPECT_EQ(1, o.completions);
        EXPECT_TRUE(sent == delivered(o));
    }
}

TEST(HttpEngineSubChunk, ThousandsOfFramesInOneBodyAllArriveWithoutExhaustingThePool) {
    // Frames are cut as the caller takes them: cut all at once, thousands of
    // them would hold more blocks of one size than the pool hands out, and
    // the task thread would wait for blocks that never come back.
    EngineHarness h;
    LogCapture capture;
    capture.install();
    std::vector<std::string> tiny;
    for (size_t i = 0; i < 5000; ++i) {
        tiny.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    }
    std::vector<std::string> numbered;
    for (size_t i = 0; i < 3000; ++i) {
        numbered.push_back("frame-" + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::vector<std::string> sent;
        bool gzip;
    } cases[] = {
        {"5000 one-byte frames in a few writes", tiny, false},
        {"3000 frames of a gzip body, cut at completion", numbered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = length_prefixed_frames(c.sent);
        h.server.route("/many", c.gzip ? reply(200, gzip_member(frames), {{"Content-Encoding", "gzip"}})
                                       : reply(200, frames));
        int id = 0;
        ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.http_url("/many"), "{}", "", {},
                                                          h.recorder.callback(), true, &id));
        ASSERT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(60)));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_EQ(0, o.result);
        EXPECT_EQ(1, o.completions);
        EXPECT_TRUE(c.sent == delivered(o)) << delivered(o).size() << " delivered of " << c.sent.size();
    }
    EXPECT_FALSE(capture.contains("alloc_with_retry gave up"));
}

TEST(HttpEngineSubChunk, BytesAfterTheLastFrameThatAreNoFrameFailTheRequestAndReachTheCaller) {
    EngineHarness h;
    const std::vector<std::string> sent = {"first payload", "second payload", "third payload"};
    const std::string frames = length_prefixed_frames(sent);
    struct Case {
        const char* name;
        std::string body;
        int result;
        int local_error;
        std::vector<std::string> delivered;
    } cases[] = {
        {"an error text after the frames", frames + "\r\nzz\r\n{\"errno\":31045}", 1,
         http::HTTP_LOCAL_ERROR_SUB_CHUNK_TRAILING, {sent[0], sent[1], sent[2], "\r\nzz\r\n{\"errno\":31045}"}},
        {"a frame cut short", frames + "\r\n20\r\nnot all", 1, http::HTTP_LOCAL_ERROR_SUB_CHUNK_TRAILING,
         {sent[0], sent[1], sent[2], "\r\n20\r\nnot all"}},
        {"a last line end is no data", frames + "\r\n", 0, 0, sent},
    };
    for (const Case& c : cases) {
        for (Consumer consumer : {Consumer::fast, Consumer::slow}) {
            SCOPED_TRACE(std::string(c.name) + (consumer == Consumer::fast ? ", fast consumer" : ", slow consumer"));
            h.server.route("/t", reply(200, c.body));
            int id = 0;
            ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.http_url("/t"), "{}", "", {},
                                                              h.recorder.callback(consumer), true, &id));
            ASSERT_TRUE(h.recorder.wait_done(id));
            RequestOutcome o = h.recorder.outcome(id);
            EXPECT_EQ(c.result, o.result);
            EXPECT_EQ(c.local_error, o.local_error);
            EXPECT_EQ(1, o.completions);
            EXPECT_EQ(c.delivered, delivered(o));
        }
    }
}

TEST(HttpEngineSubChunk, BodiesWithoutFramesOrOfAFailingStatusComeWholeWithTheCompletion) {
    EngineHarness h;
    const std::string frames = length_prefixed_frames(payloads(4, 10));
    const std::string like_a_length = "5" + std::string(1 << 20, 'x');
    struct Case {
        const char* name;
        Reply reply;
        int result;
        std::string body;
    } cases[] = {
        {"json text", reply(200, "{\"errno\":0,\"list\":[]}"), 0, "{\"errno\":0,\"list\":[]}"},
        {"frames on a 404", reply(404, frames), 1, frames},
        {"frames on a 500", reply(500, frames), 1, frames},
        {"a body that only starts like a length line", reply(200, like_a_length), 0, like_a_length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.server.route("/x", c.reply);
        int id = 0;
        ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.https_url("/x"), "{}", "", {},
                                                          h.recorder.callback(), true, &id));
        ASSERT_TRUE(h.recorder.wait_done(id));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_TRUE(o.chunks.empty());
        EXPECT_EQ(c.result, o.result);
        EXPECT_TRUE(c.body == o.body) << o.body.size() << " bytes";
    }
}

TEST(HttpEngineSubChunk, CancelMidStreamCompletesOnceAsCancelled) {
    EngineHarness h;
    const std::vector<std::string> sent = payloads(6, 100);
    const std::string body = length_prefixed_frames(sent);
    // Four frames arrive, then the server stalls.
    const size_t cut = body.find("\r\n4:") != std::string::npos ? body.find("\r\n5") : body.size() / 2;
    h.server.route("/stall", broken_off(reply(200, body), Cut::stall, cut));
    h.server.route("/whole", reply(200, body));
    struct Case {
        const char* name;
        const char* route;
        Consumer consumer;
    } cases[] = {
        {"server stalls, fast consumer", "/stall", Consumer::fast},
        {"server stalls, a sub-chunk held out", "/stall", Consumer::never},
        // The caller that cancels stops resuming: the queued rest must not wait for it.
        {"transfer ended, a sub-chunk held out, the rest queued", "/whole", Consumer::never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int id = 0;
        ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.https_url(c.route), "{}", "", {},
                                                          h.recorder.callback(c.consumer), true, &id));
        ASSERT_TRUE(h.recorder.wait_chunks(id, 1));
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_EQ(0, h.engine->cancel_request(id));
        ASSERT_TRUE(h.recorder.wait_done(id, std::chrono::seconds(20)));
        std::this_thread::sleep_for(milliseconds(100));
        RequestOutcome o = h.recorder.outcome(id);
        EXPECT_EQ(2, o.result);
        EXPECT_EQ(1, o.completions);
        EXPECT_EQ(0, o.after_complete);
        ASSERT_FALSE(o.chunks.empty());
        for (size_t i = 0; i < o.chunks.size(); ++i) {
            EXPECT_EQ(sent[i], o.chunks[i]);
        }
    }
    EXPECT_TRUE(wait_until([&] { return h.engine->trans_item_count_for_testing() == 0; }));
}

TEST(HttpEngineSubChunk, ATransferCutShortReportsItsFailureWithTheLastFrame) {
    EngineHarness h;
    const std::vector<std::string> sent = payloads(6, 100);
    const std::string body = length_prefixed_frames(sent);
    h.server.route("/cut", broken_off(reply(200, body), Cut::close, body.size() - 20));
    int id = 0;
    ASSERT_EQ(0, h.engine->upload_memory_chunked_mode(h.server.https_url("/cut"), "{}", "", {},
                                                      h.recorder.callback(), true, &id));
    ASSERT_TRUE(h.recorder.wait_done(id));
    RequestOutcome o = h.recorder.outcome(id);
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(CURLE_PARTIAL_FILE, o.curl_code);
    EXPECT_EQ(1, o.completions);
    std::vector<std::string> got = delivered(o);
    ASSERT_EQ(5u, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(sent[i], got[i]);
    }
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
