#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_REPLY_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_REPLY_H

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quendra::drovik::lumivex::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How the end of the body is told to the client.
enum class Framing {
    content_length,  // "Content-Length" is added unless `headers` carries one
    chunked,         // "Transfer-Encoding: chunked" is added unless `headers` carries it
    until_close,     // no length: the server closes the connection after the body
};

// How an answer is broken off before it is complete.
enum class Cut {
    none,
    stall,  // send nothing more and keep the connection open until the client or stop() ends it
    close,  // close the connection (FIN)
    reset,  // reset the connection (RST, through SO_LINGER 0)
};

// One scripted answer. Plain data: build it with the helpers below and adjust fields.
struct Reply {
    int status = 200;
    std::string reason;          // empty: the standard phrase for the status
    HeaderList headers;          // sent in order as "name: value"
    std::vector<std::string> raw_header_lines;  // sent verbatim after them, for odd forms
    std::string body;
    Framing framing = Framing::content_length;

    // Chunked framing: the sizes of the HTTP chunks in body order; what they
    // leave over is one more chunk. Zero sizes are skipped.
    std::vector<size_t> chunks;
    // The body bytes that go into each socket write after the head (which is
    // a write of its own); what they leave over is one more write. A chunk's
    // size line travels with its first byte, its closing CR LF with its last.
    std::vector<size_t> writes;
    // A pause before each body write: with `writes` all the same size, a trickle.
    std::chrono::milliseconds write_gap{0};
    // A pause before the head.
    std::chrono::milliseconds delay{0};

    // With a cut, the body bytes sent before it; before_head sends nothing at all.
    static constexpr size_t before_head = std::numeric_limits<size_t>::max();
    Cut cut = Cut::none;
    size_t cut_after = 0;
};

// A complete answer with a standard framing.
Reply reply(int status, std::string body = {}, HeaderList headers = {});
// A redirect to `location` (absolute, or relative as the client resolves it).
Reply redirect(int status, const std::string& location);
// Accepts the request and never answers.
Reply silence();
// Sends the head and `body_bytes` of the body, then stalls, closes or resets.
Reply broken_off(Reply base, Cut cut, size_t body_bytes);
// `body` in writes of `bytes` every `gap`.
Reply trickle(std::string body, size_t bytes, std::chrono::milliseconds gap);

// The bytes of the head and of each body write as the server sends them. A
// cut ends the writes at its point (a chunked body then lacks its last
// chunk); an answer to HEAD, and 1xx, 204 and 304, have no body.
struct WirePlan {
    std::string head;  // empty for a cut before the head
    std::vector<std::string> body_writes;
    bool closes = false;  // the connection ends after this answer
};
WirePlan plan_wire(const Reply& reply, bool head_request, bool client_wants_close);

const char* standard_reason(int status);

}  // namespace quendra::drovik::lumivex::test

#endif
