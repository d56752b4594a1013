#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_LOOPBACK_HTTP_SERVER_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_LOOPBACK_HTTP_SERVER_H

// A real HTTP/1.1 server on 127.0.0.1 (or another loopback address) for tests and tools, plain and TLS on
// ephemeral ports, one thread serving every connection at once.
//
//   TempDir dir;
//   TestPki pki(dir.path());                      // CA bundle in pki.ca_file()
//   LoopbackHttpServer server;
//   server.route("/page", reply(200, "hello"));
//   server.route("/retry", {reply(503), reply(200, "ok")});   // by hit
//   server.route("/cut", broken_off(reply(200, body), Cut::reset, 100));
//   server.route("/echo", echo_body());           // or any Handler
//   server.start(pki.server(ServerName::all_names));   // start() for plain HTTP only
//   ... libcurl on server.https_url("/page") with CURLOPT_CAINFO = pki.ca_file() ...
//   server.wait_for_requests(1, std::chrono::seconds(5));
//   server.requests()[0].header("Cookie");
//   server.stop();                                // or let the destructor do it
//
// Replies, framing, write layouts and cuts: http_reply.h; routes and stock
// handlers: http_route.h; bodies (gzip, frames): response_bodies.h.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/loopback/http_reply.h"
#include "support/loopback/http_request.h"
#include "support/loopback/http_route.h"
#include "support/loopback/test_pki.h"

namespace quendra::drovik::lumivex::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Before start: where the plain listener binds, instead of 127.0.0.1 on a
    // free port (the TLS one, if any, then binds to that address as well). A
    // second server on another loopback address may so share a port number.
    void listen_at(const std::string& address, unsigned short http_port);
    // Listens for plain HTTP; with an identity, for HTTPS with that
    // certificate on a second port as well. Once per server.
    void start();
    void start(const ServerIdentity& identity);
    // Closes the listeners and every connection, stalled ones included, and
    // joins the server's thread. Idempotent.
    void stop();

    // May be called at any time, also while requests are being served.
    void route(const std::string& path, Reply reply);
    void route(const std::string& path, std::vector<Reply> replies);
    void route(const std::string& path, Handler handler);
    // Answers the paths that have no route (a 404 otherwise).
    void fallback(Handler handler);

    unsigned short http_port() const;
    unsigned short https_port() const;  // 0 without TLS
    std::string http_url(const std::string& path, const std::string& host = "127.0.0.1") const;
    std::string https_url(const std::string& path, const std::string& host = "127.0.0.1") const;

    // Every complete request in arrival order, also those answered by silence.
    std::vector<RecordedRequest> requests() const;
    // True once `count` requests have arrived; false after the time-out.
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace quendra::drovik::lumivex::test

#endif
