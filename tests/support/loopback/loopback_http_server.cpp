#include "support/loopback/loopback_http_server.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include "support/loopback/http_connection.h"

namespace quendra::drovik::lumivex::test {

namespace asio = boost::asio;
using asio::ip::tcp;

struct LoopbackHttpServer::Impl {
    // Declared first so that it goes last: the connections still queued in
    // the io_context hold TLS streams made from it.
    std::optional<asio::ssl::context> tls_context;
    asio::io_context io;
    tcp::acceptor plain{io};
    tcp::acceptor secure{io};
    std::thread thread;
    bool started = false;
    bool stopped = false;
    unsigned short http_port = 0;
    unsigned short https_port = 0;

    RouteTable routes;

    mutable std::mutex record_mutex;
    mutable std::condition_variable record_changed;
    std::vector<RecordedRequest> record;

    // Server thread only.
    std::uint64_t last_connection = 0;
    std::map<std::uint64_t, std::weak_ptr<HttpConnection>> connections;

    std::string address = "127.0.0.1";
    unsigned short wanted_http_port = 0;

    unsigned short listen(tcp::acceptor& acceptor, unsigned short port) {
        const tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
        return acceptor.local_endpoint().port();
    }

    void accept(tcp::acceptor& acceptor, asio::ssl::context* tls) {
        acceptor.async_accept([this, &acceptor, tls](const boost::system::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
                return;
            }
            if (!ec) {
                prune();
                auto connection = std::make_shared<HttpConnection>(
                    std::move(socket), tls, ++last_connection, [this](RecordedRequest& request) {
                        return answer(request);
                    });
                connections.emplace(last_connection, connection);
                connection->start();
            }
            accept(acceptor, tls);
        });
    }

    void prune() {
        for (auto it = connections.begin(); it != connections.end();) {
            it = it->second.expired() ? connections.erase(it) : std::next(it);
        }
    }

    Reply answer(RecordedRequest& request) {
        Reply out;
        try {
            out = routes.answer(request);
        } catch (const std::exception& e) {
            out = reply(500, std::string("handler failed: ") + e.what());
        } catch (...) {
            out = reply(500, "handler failed");
        }
        {
            std::lock_guard<std::mutex> lock(record_mutex);
            record.push_back(request);
        }
        record_changed.notify_all();
        return out;
    }

    void close_all() {
        boost::system::error_code ignored;
        plain.close(ignored);
        secure.close(ignored);
        for (auto& entry : connections) {
            if (auto connection = entry.second.lock()) {
                connection->abort();
            }
        }
        connections.clear();
        // Steps of aborted connections never run; the io_context drops them.
        io.stop();
    }

    void run() {
        for (;;) {
            try {
                io.run();
                return;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "loopback server: %s\n", e.what());
            }
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer() : _impl(std::make_unique<Impl>()) {}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

void LoopbackHttpServer::listen_at(const std::string& address, unsigned short http_port) {
    if (_impl->started) {
        throw std::logic_error("loopback server already listens");
    }
    _impl->address = address;
    _impl->wanted_http_port = http_port;
}

void LoopbackHttpServer::start() {
    if (_impl->started) {
        throw std::logic_error("loopback server started twice");
    }
    _impl->http_port = _impl->listen(_impl->plain, _impl->wanted_http_port);
    _impl->accept(_impl->plain, nullptr);
    if (_impl->tls_context) {
        _impl->https_port = _impl->listen(_impl->secure, 0);
        _impl->accept(_impl->secure, &*_impl->tls_context);
    }
    _impl->thread = std::thread([impl = _impl.get()] { impl->run(); });
    _impl->started = true;
}

void LoopbackHttpServer::start(const ServerIdentity& identity) {
    if (_impl->started) {
        throw std::logic_error("loopback server started twice");
    }
    auto& context = _impl->tls_context.emplace(asio::ssl::context::tls_server);
    context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
    context.use_certificate_chain(asio::buffer(identity.cert_pem));
    context.use_private_key(asio::buffer(identity.key_pem), asio::ssl::context::pem);
    start();
}

void LoopbackHttpServer::stop() {
    if (!_impl->started || _impl->stopped) {
        return;
    }
    _impl->stopped = true;
    asio::post(_impl->io, [impl = _impl.get()] { impl->close_all(); });
    _impl->thread.join();
}

void LoopbackHttpServer::route(const std::string& path, Reply reply) { _impl->routes.set(path, std::move(reply)); }

void LoopbackHttpServer::route(const std::string& path, std::vector<Reply> replies) {
    _impl->routes.set(path, std::move(replies));
}

void LoopbackHttpServer::route(const std::string& path, Handler handler) {
    _impl->routes.set(path, std::move(handler));
}

void LoopbackHttpServer::fallback(Handler handler) { _impl->routes.set_fallback(std::move(handler)); }

unsigned short LoopbackHttpServer::http_port() const { return _impl->http_port; }

unsigned short LoopbackHttpServer::https_port() const { return _impl->https_port; }

std::string LoopbackHttpServer::http_url(const std::string& path, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(http_port()) + path;
}

std::string LoopbackHttpServer::https_url(const std::string& path, const std::string& host) const {
    return "https://" + host + ":" + std::to_string(https_port()) + path;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(_impl->record_mutex);
    return _impl->record;
}

bool LoopbackHttpServer::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(_impl->record_mutex);
    return _impl->record_changed.wait_for(lock, timeout, [&] { return _impl->record.size() >= count; });
}

}  // namespace quendra::drovik::lumivex::test
