#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_CONNECTION_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_HTTP_CONNECTION_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include "support/loopback/http_reply.h"
#include "support/loopback/http_request.h"

namespace quendra::drovik::lumivex::test {

// One accepted connection of the loopback server: reads requests, asks
// `answer` for each and plays the reply's script. Runs on the server's
// thread only; it keeps itself alive through the handlers it has pending.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    using Answer = std::function<Reply(RecordedRequest&)>;

    // `tls` null serves plain HTTP.
    HttpConnection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls, std::uint64_t id,
                   Answer answer);

    void start();
    // Closes the socket at once and drops every step still to come.
    void abort();

private:
    template <typename Op>
    void with_stream(Op op);
    template <typename Next>
    auto then(Next next);
    template <typename Next>
    void after(std::chrono::milliseconds pause, Next next);

    void read_more();
    void on_bytes(const char* data, size_t size);
    void respond(const Reply& reply, bool head_request, bool client_wants_close);
    void write_head();
    void write_body(size_t index);
    void end_reply();
    void send_continue();
    void hold();
    void close_gracefully();
    void reset();
    void close_now();

    boost::asio::ip::tcp::socket _socket;
    std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> _tls;
    boost::asio::steady_timer _timer;
    const std::uint64_t _id;
    const Answer _answer;
    HttpRequestParser _parser;
    std::array<char, 16384> _buffer;
    WirePlan _plan;
    Reply _reply;
    const std::string _continue = "HTTP/1.1 100 Continue\r\n\r\n";
    bool _closed = false;
};

}  // namespace quendra::drovik::lumivex::test

#endif
