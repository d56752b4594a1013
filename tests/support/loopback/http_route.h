#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_ROUTE_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_ROUTE_H

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback/http_reply.h"
#include "support/loopback/http_request.h"

namespace quendra::drovik::lumivex::test {

// Builds the answer from the request; runs on the server's thread, so it
// must not block. It sees `route_hit`, for scripts that change over time.
using Handler = std::function<Reply(const RecordedRequest&)>;

// Scripted answers by exact path (the query is not part of it); a path
// without a route is answered 404, or by the fallback handler. Routes may change while the server runs.
class RouteTable {
public:
    void set(const std::string& path, Reply reply);
    // The n-th request gets the n-th reply; the last one answers every later request.
    void set(const std::string& path, std::vector<Reply> replies);
    void set(const std::string& path, Handler handler);
    // Answers every path without a route of its own in place of the 404.
    void set_fallback(Handler handler);

    // Counts the request against its route (into `route_hit`) and answers it.
    Reply answer(RecordedRequest& request);

private:
    struct Route {
        Handler handler;
        size_t hits = 0;
    };
    std::mutex _mutex;
    std::map<std::string, Route> _routes;
    Handler _fallback;
};

// Serves `content` with "Accept-Ranges: bytes": one range of a "Range:
// bytes=" request as 206 with "Content-Range", a range past the end as 416,
// anything else as 200 with the whole content.
Handler serve_ranges(std::string content, HeaderList headers = {});
// 200 with the values of the Cookie headers received, one per line.
Handler echo_cookie();
// 200 with the request body.
Handler echo_body();

}  // namespace quendra::drovik::lumivex::test

#endif
