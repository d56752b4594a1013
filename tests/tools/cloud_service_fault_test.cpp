// Faults ordered through the stand-in cloud service's control route, each
// seen from real libcurl: what the faulted requests get, and that the
// requests after them are served as before.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "cloud_service_client.h"
#include "cursor_codec.h"
#include "service_errors.h"
#include "support/loopback/response_bodies.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

const char kFullListing[] = "cursor=null&c=full&action=manual&path=";

// Relies on parse_json throwing for text it cannot read; an empty body counts as not JSON too.
bool is_json(const std::string& text) {
    try {
        parse_json(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void expect_served(const Fetched& got, bool framed) {
    EXPECT_EQ(CURLE_OK, got.code);
    EXPECT_EQ(200, got.status);
    // A failed request has been reported by the two checks above. Parsing its body as well could
    // throw and hide that result behind an exception.
    if (got.code == CURLE_OK && got.status == 200) {
        EXPECT_EQ(0, documents_of(got.body, framed).front().get<int>("errno"));
    }
}

}  // namespace

// Each row orders one fault, sends the requests it needs and checks what
// they got; then the next request of the same kind is served normally and
// no fault is left pending.
TEST(CloudServiceFaults, EachKindDoesWhatItSays) {
    // One service serves all rows, so a fault left over from one row would hit the next, and the
    // count at the end covers the whole table.
    RunningService running;
    // The same count and seed as in small_service_options; the two places have to change together.
    const lumivex_cloud::CursorCodec codec(120, 5);
    // The cursor stands at 50, away from the start, so an answer that begins with the first
    // picture can only come from a reset.
    const std::string middle = "cursor=" + codec.encode(lumivex_cloud::Listing::pictures, 50) + "&action=manual&path=";
    using Send = std::function<Fetched(const std::string& endpoint, const std::string& body)>;
    const Send send = [&running](const std::string& endpoint, const std::string& body) {
        return running.send(running.call(endpoint, body));
    };
    using Probe = std::function<void(const Send&)>;
    // The probe sends the requests meant to meet the fault. `endpoint` and `body` serve only for
    // the request after it, which must be answered normally.
    const struct {
        const char* name;
        const char* order;
        const char* endpoint;
        std::string body;
        Probe probe;
    } cases[] = {
        {"HTTP 500 for the next two requests", R"({"kind":"http_500","count":2})", "picture_diff", kFullListing,
         [](const Send& s) {
             // Two requests use up the count of 2; the loop's own request is the third and must
             // succeed.
             for (int i = 0; i < 2; ++i) {
                 const Fetched got = s("picture_diff", kFullListing);
                 EXPECT_EQ(500, got.status);
                 EXPECT_FALSE(is_json(got.body));
             }
         }},
        {"another error status", R"({"kind":"http_500","status":503})", "tag_list", "start=0&type=1&limit=300",
         [](const Send& s) { EXPECT_EQ(503, s("tag_list", "start=0&type=1&limit=300").status); }},
        {"an errno answer", R"({"kind":"errno","errno":31045})", "vector_diff", "cursor=null&network_type=wifi",
         [](const Send& s) {
             // The failure shows only in the body: HTTP still says 200, and the ordered number
             // appears under both names.
             const Fetched got = s("vector_diff", "cursor=null&network_type=wifi");
             EXPECT_EQ(200, got.status);
             const ptree answer = parse_json(got.body);
             EXPECT_EQ(31045, answer.get<int>("errno"));
             EXPECT_EQ(31045, answer.get<int>("error_code"));
         }},
        {"a connection dropped before the head", R"({"kind":"drop"})", "picture_diff", kFullListing,
         [](const Send& s) {
             // No status line ever arrived, so the status stays 0.
             const Fetched got = s("picture_diff", kFullListing);
             EXPECT_NE(CURLE_OK, got.code);
             EXPECT_EQ(0, got.status);
         }},
        {"a connection dropped inside the body", R"({"kind":"drop","after_bytes":100})", "batch_picture_diff",
         kFullListing,
         [](const Send& s) {
             // The head came through, so the status is 200 although the transfer failed, and the
             // 100 bytes received before the break are kept.
             const Fetched got = s("batch_picture_diff", kFullListing);
             EXPECT_NE(CURLE_OK, got.code);
             EXPECT_EQ(200, got.status);
             EXPECT_EQ(100u, got.body.size());
         }},
        {"a stall the client gives up on", R"({"kind":"stall"})", "picture_diff", kFullListing,
         [&running](const Send&) {
             // This probe builds its own call because the shared `send` offers no way to change
             // the timeout. The order sets no length for the stall, so the client has to give up
             // first, after 300 ms instead of the default 10000.
             ApiCall call = running.call("picture_diff", kFullListing);
             call.timeout_ms = 300;
             EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, running.send(call).code);
         }},
        {"a stall that ends", R"({"kind":"stall","ms":300})", "tag_list", "start=0&type=3&limit=300",
         [](const Send& s) {
             // Only a lower bound is checked, since a busy machine may take longer; the steady
             // clock is not moved by changes to the system time.
             const auto begin = std::chrono::steady_clock::now();
             expect_served(s("tag_list", "start=0&type=3&limit=300"), false);
             EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
         }},
        {"unreadable JSON", R"({"kind":"bad_json"})", "picture_diff", kFullListing,
         [](const Send& s) {
             const Fetched got = s("picture_diff", kFullListing);
             EXPECT_EQ(200, got.status);
             EXPECT_FALSE(is_json(got.body));
         }},
        {"an unreadable frame", R"({"kind":"bad_json","endpoint":"vector_diff"})", "vector_diff",
         "cursor=null&network_type=wifi",
         [](const Send& s) {
             // The framing itself stays whole, so frames_of still succeeds and only the payload is
             // unreadable. ASSERT leaves just this probe, before frames[0] could be read from an
             // empty list.
             const std::vector<std::string> frames = frames_of(s("vector_diff", "cursor=null&network_type=wifi").body);
             ASSERT_EQ(1u, frames.size());
             EXPECT_FALSE(is_json(frames[0]));
         }},
        {"truncated gzip", R"({"kind":"truncated_gzip"})", "picture_diff", kFullListing,
         [](const Send& s) {
             // The cut is inside the gzip data, not in the HTTP transfer, so curl sees a complete
             // answer and only unpacking it fails.
             const Fetched got = s("picture_diff", kFullListing);
             EXPECT_EQ(CURLE_OK, got.code);
             EXPECT_EQ("gzip", got.header("Content-Encoding"));
             std::string decoded;
             EXPECT_FALSE(gunzip(got.body, decoded));
             // Shows that gunzip does accept a whole member, so the refusal above is due to the
             // cut data.
             EXPECT_TRUE(gunzip(gzip_member("x"), decoded));
         }},
        {"a cursor reset", R"({"kind":"cursor_reset"})", "picture_diff", middle,
         [&](const Send& s) {
             // The request asks to go on from 50, yet the list must start with the library's first
             // picture.
             const ptree answer = parse_json(s("picture_diff", middle).body);
             EXPECT_TRUE(answer.get<bool>("reset"));
             const auto& first = running.service().library().library().pictures().front();
             EXPECT_EQ(std::to_string(first.fid), answer.get_child("list").front().second.get<std::string>("fs_id"));
         }},
        {"a cursor reset of the framed listing", R"({"kind":"cursor_reset","endpoint":"batch_picture_diff"})",
         "batch_picture_diff", middle,
         [&middle](const Send& s) {
             // Three frames come from `frames` in small_service_options. Only the first one
             // announces the reset; repeating it would tell the reader to start over in the middle
             // of the answer.
             const std::vector<ptree> frames = documents_of(s("batch_picture_diff", middle).body, true);
             ASSERT_EQ(3u, frames.size());
             EXPECT_TRUE(frames[0].get<bool>("data.reset"));
             EXPECT_FALSE(frames[1].get<bool>("data.reset"));
         }},
        {"a fault for one endpoint after one request", R"({"kind":"http_500","endpoint":"tag_list","skip":1})",
         "tag_list", "start=0&type=1&limit=300",
         [](const Send& s) {
             // The skip counts only requests to the named endpoint: picture_diff does not use it
             // up, the first tag_list does, vector_diff passes untouched, and the second tag_list
             // gets the 500.
             expect_served(s("picture_diff", kFullListing), false);
             expect_served(s("tag_list", "start=0&type=1&limit=300"), false);
             expect_served(s("vector_diff", "cursor=null&network_type=wifi"), true);
             EXPECT_EQ(500, s("tag_list", "start=0&type=1&limit=300").status);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fetched ordered = running.control("fault", c.order);
        // ASSERT ends the whole test here, because without its fault the row's probe would check
        // the wrong thing.
        ASSERT_EQ(200, ordered.status) << ordered.body;
        EXPECT_TRUE(parse_json(ordered.body).get<bool>("ok"));
        c.probe(send);
        const bool framed = std::string(c.endpoint) == "batch_picture_diff" || std::string(c.endpoint) == "vector_diff";
        expect_served(send(c.endpoint, c.body), framed);
        const ptree state = parse_json(running.control("state").body);
        // An entry still pending would mean that the probe sent fewer requests than the order
        // covers.
        EXPECT_EQ(0u, state.get_child("pending_faults").size());
    }
    // The log names the fault each faulted request got.
    int faulted = 0;
    for (const ptree& line : running.log()) {
        // Control requests are logged as well and are left out, since they are not the ones being
        // faulted.
        if (line.get<std::string>("endpoint") != "control" && line.get_child("fault").size() > 0) {
            ++faulted;
        }
    }
    EXPECT_EQ(parse_json(running.control("state").body).get<int>("faulted"), faulted);
    // Thirteen rows with one faulted request each, plus the second HTTP 500 of the first row: 13 +
    // 1 = 14.
    EXPECT_EQ(14, faulted);
}

TEST(CloudServiceFaults, RefusesOrdersItDoesNotUnderstand) {
    RunningService running;
    // The orders fail for different reasons: no JSON, an unknown kind, a missing errno number, a
    // success status given as an error, a count of zero, an unknown endpoint, a reset for the tag
    // listing, and a skip that is not a number.
    const char* const orders[] = {
        "not json",
        R"({"kind":"earthquake"})",
        R"({"kind":"errno"})",
        R"({"kind":"http_500","status":200})",
        R"({"kind":"drop","count":0})",
        R"({"kind":"stall","endpoint":"elsewhere"})",
        R"({"kind":"cursor_reset","endpoint":"tag_list"})",
        R"({"kind":"drop","skip":"soon"})",
    };
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        const Fetched got = running.control("fault", order);
        EXPECT_EQ(400, got.status);
        const ptree answer = parse_json(got.body);
        EXPECT_FALSE(answer.get<bool>("ok"));
        EXPECT_FALSE(answer.get<std::string>("error").empty());
    }
    EXPECT_EQ(404, running.control("reboot").status);
    // A refused order must leave nothing behind, or it would hit a later request.
    EXPECT_EQ(0u, parse_json(running.control("state").body).get_child("pending_faults").size());
}

// Outside the API and the control route there is nothing; such requests
// are answered and logged too.
TEST(CloudServiceFaults, AnswersAPathOutsideTheApiWithTheErrorAnswer) {
    RunningService running;
    ApiCall call = running.call("picture_diff", kFullListing);
    // The path is not part of the signature, so changing it after signing leaves the path as the
    // only thing wrong with the call.
    call.path = "/aipic/image/everything";
    const Fetched got = running.send(call);
    EXPECT_EQ(404, got.status);
    EXPECT_EQ(lumivex_cloud::kErrnoNoSuchApi, parse_json(got.body).get<int>("errno"));
    // The last line belongs to the request just sent, as nothing else was sent in between.
    const ptree line = running.log().back();
    EXPECT_EQ("unknown", line.get<std::string>("endpoint"));
    EXPECT_EQ("/aipic/image/everything", line.get<std::string>("path"));
}

}  // namespace quendra::drovik::lumivex::test
