#include "support/loopback/http_connection.h"

#include <boost/algorithm/string/predicate.hpp>

namespace quendra::drovik::lumivex::test {

namespace asio = boost::asio;
using boost::system::error_code;

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, asio::ssl::context* tls, std::uint64_t id,
                               Answer answer)
    : _socket(std::move(socket)), _timer(_socket.get_executor()), _id(id), _answer(std::move(answer)) {
    if (tls != nullptr) {
        _tls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(_socket, *tls);
    }
}

template <typename Op>
void HttpConnection::with_stream(Op op) {
    if (_tls) {
        op(*_tls);
    } else {
        op(_socket);
    }
}

// A completion handler that goes on with `next` unless the connection was
// aborted meanwhile or the step failed (a client gone, a refused handshake).
template <typename Next>
auto HttpConnection::then(Next next) {
    return [this, self = shared_from_this(), next](const error_code& ec, auto&&...) {
        if (_closed) {
            return;
        }
        if (ec) {
            close_now();
            return;
        }
        next();
    };
}

template <typename Next>
void HttpConnection::after(std::chrono::milliseconds pause, Next next) {
    if (pause.count() <= 0) {
        next();
        return;
    }
    _timer.expires_after(pause);
    _timer.async_wait(then(next));
}

void HttpConnection::start() {
    error_code ignored;
    _socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (!_tls) {
        read_more();
        return;
    }
    _tls->async_handshake(asio::ssl::stream_base::server, then([this] { read_more(); }));
}

void HttpConnection::abort() {
    close_now();
}

void HttpConnection::read_more() {
    with_stream([this](auto& stream) {
        stream.async_read_some(asio::buffer(_buffer),
                               [this, self = shared_from_this()](const error_code& ec, size_t size) {
                                   if (_closed) {
                                       return;
                                   }
                                   if (ec) {
                                       close_now();
                                       return;
                                   }
                                   on_bytes(_buffer.data(), size);
                               });
    });
}

void HttpConnection::on_bytes(const char* data, size_t size) {
    switch (_parser.feed(data, size)) {
        case HttpRequestParser::State::need_more:
            if (_parser.take_continue()) {
                send_continue();
            } else {
                read_more();
            }
            return;
        case HttpRequestParser::State::bad:
            respond(reply(_parser.error_status(), "bad request"), false, true);
            return;
        case HttpRequestParser::State::complete:
            break;
    }
    RecordedRequest request = _parser.take();
    request.connection = _id;
    request.tls = _tls != nullptr;
    const std::string connection = request.header("Connection");
    const bool keep_alive = request.version == "HTTP/1.1" ? !boost::algorithm::icontains(connection, "close")
                                                          : boost::algorithm::icontains(connection, "keep-alive");
    const bool head_request = request.method == "HEAD";
    respond(_answer(request), head_request, !keep_alive);
}

void HttpConnection::send_continue() {
    with_stream([this](auto& stream) {
        asio::async_write(stream, asio::buffer(_continue), then([this] { read_more(); }));
    });
}

void HttpConnection::respond(const Reply& reply, bool head_request, bool client_wants_close) {
    _reply = reply;
    _plan = plan_wire(_reply, head_request, client_wants_close);
    after(_reply.delay, [this] { write_head(); });
}

void HttpConnection::write_head() {
    if (_plan.head.empty()) {
        end_reply();
        return;
    }
    with_stream([this](auto& stream) {
        asio::async_write(stream, asio::buffer(_plan.head), then([this] { write_body(0); }));
    });
}

void HttpConnection::write_body(size_t index) {
    if (index == _plan.body_writes.size()) {
        end_reply();
        return;
    }
    after(_reply.write_gap, [this, index] {
        with_stream([this, index](auto& stream) {
            asio::async_write(stream, asio::buffer(_plan.body_writes[index]),
                              then([this, index] { write_body(index + 1); }));
        });
    });
}

void HttpConnection::end_reply() {
    switch (_reply.cut) {
        case Cut::stall:
            hold();
            return;
        case Cut::close: {
            error_code ignored;
            _socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
            hold();
            return;
        }
        case Cut::reset:
            reset();
            return;
        case Cut::none:
            break;
    }
    if (_plan.closes) {
        close_gracefully();
        return;
    }
    // Bytes of a pipelined request may already be in.
    on_bytes(nullptr, 0);
}

// Reads and drops whatever the client still sends, so that closing later
// never resets data the client has not read yet; ends when the client does.
void HttpConnection::hold() {
    _socket.async_read_some(asio::buffer(_buffer), then([this] { hold(); }));
}

void HttpConnection::close_gracefully() {
    if (!_tls) {
        error_code ignored;
        _socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        hold();
        return;
    }
    // close_notify tells the client that a body ended by the close is whole.
    _tls->async_shutdown([this, self = shared_from_this()](const error_code&) {
        if (_closed) {
            return;
        }
        error_code ignored;
        _socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        hold();
    });
}

void HttpConnection::reset() {
    error_code ignored;
    _socket.set_option(asio::socket_base::linger(true, 0), ignored);
    close_now();
}

void HttpConnection::close_now() {
    if (_closed) {
        return;
    }
    _closed = true;
    _timer.cancel();
    error_code ignored;
    _socket.close(ignored);
}

}  // namespace quendra::drovik::lumivex::test
