#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_LOOPBACK_PROXY_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_LOOPBACK_PROXY_H

// A small proxy on 127.0.0.1 for tests: HTTP (absolute-form requests and
// CONNECT, Basic credentials) or SOCKS5 (user name and password), relaying
// to the target it is asked for. One thread per connection; stop() ends them.
//
//   LoopbackProxy proxy(ProxyKind::http, "user", "secret");
//   proxy.start();
//   ... libcurl with CURLOPT_PROXY 127.0.0.1, CURLOPT_PROXYPORT proxy.port() ...
//   proxy.visits()[0].target;           // "127.0.0.1:4711"
//   proxy.visits()[0].authorized;       // the credentials matched

#include <memory>
#include <string>
#include <vector>

namespace quendra::drovik::lumivex::test {

enum class ProxyKind { http, socks5 };

// One connection a client opened to the proxy.
struct ProxyVisit {
    std::string method;  // "CONNECT", the request's method, or "SOCKS5"
    std::string target;  // host:port asked for ("" when the client gave up before)
    bool authorized = false;
    std::string credentials;  // as received: the Proxy-Authorization value, or "user:password"
};

class LoopbackProxy {
public:
    LoopbackProxy(ProxyKind kind, std::string user, std::string password);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    void start();
    // Closes the listener and every connection and joins their threads. Idempotent.
    void stop();

    unsigned short port() const;
    std::vector<ProxyVisit> visits() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace quendra::drovik::lumivex::test

#endif
