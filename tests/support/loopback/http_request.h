#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_REQUEST_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_REQUEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/loopback/http_reply.h"

namespace quendra::drovik::lumivex::test {

// A request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string target;  // as on the request line
    std::string path;    // the target up to '?', without scheme and host when a proxy request names them
    std::string query;   // after the '?', without it
    std::string version;
    HeaderList headers;  // in arrival order, names as sent, values without surrounding blanks
    std::string body;    // a chunked upload already joined
    std::uint64_t connection = 0;  // the server's number for the connection, from 1 in accept order
    bool tls = false;
    size_t route_hit = 0;  // the how-manieth request for its route this is, from 1 (0: no route)

    // The first value of the header, the name compared without case; empty when absent.
    std::string header(const std::string& name) const;
    std::vector<std::string> header_values(const std::string& name) const;
};

// Reads requests off a byte stream one at a time, keeping pipelined bytes
// for the next; bodies by Content-Length or chunked.
class HttpRequestParser {
public:
    enum class State { need_more, complete, bad };

    static constexpr size_t max_head = 1 << 20;
    static constexpr size_t max_body = size_t(256) << 20;

    State feed(const char* data, size_t size);
    // The head is in, asks for "100 Continue" and the body is not: true once per request.
    bool take_continue();
    // After complete: the request; the parser starts on the next one.
    RecordedRequest take();
    // After bad: the status to answer with.
    int error_status() const { return _error_status; }

private:
    State parse();
    State parse_head(size_t end);
    State parse_chunked();
    State bad(int status);

    std::string _in;
    bool _head_done = false;
    bool _continue_pending = false;
    bool _chunked = false;
    size_t _body_length = 0;
    bool _in_trailers = false;  // a chunked body's last chunk is in; its trailer lines follow
    int _error_status = 400;
    RecordedRequest _request;
};

}  // namespace quendra::drovik::lumivex::test

#endif
