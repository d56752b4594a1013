#include "support/loopback/http_route.h"

#include <algorithm>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/predicate.hpp>

namespace quendra::drovik::lumivex::test {

namespace {

bool parse_decimal(const std::string& text, size_t& out) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    out = std::stoull(text);
    return true;
}

}  // namespace

void RouteTable::set(const std::string& path, Reply reply) {
    set(path, Handler([reply](const RecordedRequest&) { return reply; }));
}

void RouteTable::set(const std::string& path, std::vector<Reply> replies) {
    if (replies.empty()) {
        replies.push_back(reply(404, "no reply scripted"));
    }
    set(path, Handler([replies](const RecordedRequest& request) {
            return replies[std::min(request.route_hit, replies.size()) - 1];
        }));
}

void RouteTable::set(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _routes[path] = Route{std::move(handler), 0};
}

Reply RouteTable::answer(RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _routes.find(request.path);
        if (found == _routes.end()) {
            request.route_hit = 0;
            if (!_fallback) {
                return reply(404, "no route");
            }
            handler = _fallback;
        } else {
            request.route_hit = ++found->second.hits;
            handler = found->second.handler;
        }
    }
    return handler(request);
}

void RouteTable::set_fallback(Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _fallback = std::move(handler);
}

Handler serve_ranges(std::string content, HeaderList headers) {
    headers.emplace_back("Accept-Ranges", "bytes");
    return [content, headers](const RecordedRequest& request) {
        const std::string range = request.header("Range");
        const std::string unit = "bytes=";
        const size_t dash = range.find('-');
        if (!boost::algorithm::starts_with(range, unit) || dash == std::string::npos ||
            range.find(',') != std::string::npos) {
            return reply(200, content, headers);
        }
        const std::string first = range.substr(unit.size(), dash - unit.size());
        const std::string last = range.substr(dash + 1);
        const size_t total = content.size();
        size_t start = 0;
        size_t end = total;  // one past the last byte
        size_t value = 0;
        if (first.empty()) {
            if (!parse_decimal(last, value)) {
                return reply(200, content, headers);
            }
            start = total - std::min(value, total);
            if (value == 0) {
                start = total;
            }
        } else {
            if (!parse_decimal(first, start) || (!last.empty() && !parse_decimal(last, value)) ||
                (!last.empty() && value < start)) {
                return reply(200, content, headers);
            }
            if (!last.empty()) {
                end = std::min(total, value + 1);
            }
        }
        if (start >= total) {
            HeaderList refused = headers;
            refused.emplace_back("Content-Range", "bytes */" + std::to_string(total));
            return reply(416, "", refused);
        }
        HeaderList partial = headers;
        partial.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end - 1) +
                                                  "/" + std::to_string(total));
        return reply(206, content.substr(start, end - start), partial);
    };
}

Handler echo_cookie() {
    return [](const RecordedRequest& request) {
        return reply(200, boost::algorithm::join(request.header_values("Cookie"), "\n"));
    };
}

Handler echo_body() {
    return [](const RecordedRequest& request) { return reply(200, request.body); };
}

}  // namespace quendra::drovik::lumivex::test
