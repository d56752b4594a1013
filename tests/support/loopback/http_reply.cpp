#include "support/loopback/http_reply.h"

#include <algorithm>
#include <cstdio>

#include <boost/algorithm/string/predicate.hpp>

namespace quendra::drovik::lumivex::test {

namespace {

bool has_header(const HeaderList& headers, const char* name) {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& header) { return boost::algorithm::iequals(header.first, name); });
}

bool says_close(const HeaderList& headers) {
    return std::any_of(headers.begin(), headers.end(), [](const auto& header) {
        return boost::algorithm::iequals(header.first, "Connection") &&
               boost::algorithm::icontains(header.second, "close");
    });
}

bool status_has_body(int status) { return status >= 200 && status != 204 && status != 304; }

// [start, end) pieces of [0, total) with the given sizes; the rest is one more piece.
std::vector<std::pair<size_t, size_t>> pieces(const std::vector<size_t>& sizes, size_t total) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    for (size_t size : sizes) {
        if (start >= total) {
            break;
        }
        if (size == 0) {
            continue;
        }
        const size_t end = std::min(total, start + size);
        out.emplace_back(start, end);
        start = end;
    }
    if (start < total) {
        out.emplace_back(start, total);
    }
    return out;
}

std::string chunk_size_line(size_t size) {
    char line[32];
    std::snprintf(line, sizeof(line), "%zx\r\n", size);
    return line;
}

}  // namespace

const char* standard_reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

Reply reply(int status, std::string body, HeaderList headers) {
    Reply out;
    out.status = status;
    out.body = std::move(body);
    out.headers = std::move(headers);
    return out;
}

Reply redirect(int status, const std::string& location) {
    return reply(status, "redirect", {{"Location", location}});
}

Reply silence() {
    Reply out;
    out.cut = Cut::stall;
    out.cut_after = Reply::before_head;
    return out;
}

Reply broken_off(Reply base, Cut cut, size_t body_bytes) {
    base.cut = cut;
    base.cut_after = body_bytes;
    return base;
}

Reply trickle(std::string body, size_t bytes, std::chrono::milliseconds gap) {
    Reply out = reply(200, std::move(body));
    out.writes.assign(bytes == 0 ? 0 : (out.body.size() + bytes - 1) / bytes, bytes);
    out.write_gap = gap;
    return out;
}

WirePlan plan_wire(const Reply& reply, bool head_request, bool client_wants_close) {
    WirePlan plan;
    plan.closes = client_wants_close || reply.cut != Cut::none || reply.framing == Framing::until_close ||
                  says_close(reply.headers);
    if (reply.cut != Cut::none && reply.cut_after == Reply::before_head) {
        return plan;
    }
    const bool framed = status_has_body(reply.status);
    const bool chunked = framed && reply.framing == Framing::chunked;

    std::string& head = plan.head;
    head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
           (reply.reason.empty() ? standard_reason(reply.status) : reply.reason) + "\r\n";
    for (const auto& header : reply.headers) {
        head += header.first + ": " + header.second + "\r\n";
    }
    for (const auto& line : reply.raw_header_lines) {
        head += line + "\r\n";
    }
    if (framed && reply.framing == Framing::content_length && !has_header(reply.headers, "Content-Length")) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    if (chunked && !has_header(reply.headers, "Transfer-Encoding")) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    if (plan.closes && !has_header(reply.headers, "Connection")) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    if (head_request || !framed) {
        return plan;
    }

    const size_t total = reply.body.size();
    const size_t limit = reply.cut == Cut::none ? total : std::min(total, reply.cut_after);
    const auto chunk_pieces = pieces(reply.chunks, total);
    size_t chunk = 0;
    for (const auto& write : pieces(reply.writes, total)) {
        if (write.first >= limit) {
            break;
        }
        const size_t end = std::min(write.second, limit);
        std::string bytes;
        if (!chunked) {
            bytes = reply.body.substr(write.first, end - write.first);
        } else {
            for (size_t pos = write.first; pos < end;) {
                const auto& piece = chunk_pieces[chunk];
                if (pos == piece.first) {
                    bytes += chunk_size_line(piece.second - piece.first);
                }
                const size_t take = std::min(end, piece.second) - pos;
                bytes.append(reply.body, pos, take);
                pos += take;
                if (pos == piece.second) {
                    bytes += "\r\n";
                    ++chunk;
                }
            }
        }
        plan.body_writes.push_back(std::move(bytes));
    }
    if (chunked && reply.cut == Cut::none) {
        if (plan.body_writes.empty()) {
            plan.body_writes.emplace_back();
        }
        plan.body_writes.back() += "0\r\n\r\n";
    }
    return plan;
}

}  // namespace quendra::drovik::lumivex::test
