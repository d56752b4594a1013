#include "support/loopback/loopback_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <openssl/evp.h>

namespace quendra::drovik::lumivex::test {

namespace {

const size_t kMaxHead = 64 * 1024;

std::string base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool send_all(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

bool recv_exact(int fd, unsigned char* out, size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n <= 0) {
            return false;
        }
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The request head up to its blank line, and what came after it.
bool recv_head(int fd, std::string& head, std::string& rest) {
    std::string in;
    char buffer[4096];
    for (;;) {
        const size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = in.substr(0, end + 4);
            rest = in.substr(end + 4);
            return true;
        }
        if (in.size() > kMaxHead) {
            return false;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return false;
        }
        in.append(buffer, static_cast<size_t>(n));
    }
}

// "host:port", the host perhaps in brackets; -1 when nothing answers there.
int connect_to(const std::string& target) {
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos) {
        return -1;
    }
    std::string host = target.substr(0, colon);
    const std::string port = target.substr(colon + 1);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Copies both ways until either side ends.
void relay(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof(buffer), 0);
            if (n <= 0 || !send_all(fds[1 - i].fd, buffer, static_cast<size_t>(n))) {
                return;
            }
        }
    }
}

}  // namespace

struct LoopbackProxy::Impl {
    ProxyKind kind;
    std::string user;
    std::string password;
    int listener = -1;
    unsigned short port = 0;
    bool started = false;
    bool stopped = false;
    std::thread acceptor;

    mutable std::mutex mutex;
    std::vector<ProxyVisit> visits;
    std::vector<int> open;  // every socket in use, shut down by stop()
    std::vector<std::thread> workers;

    void track(int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        open.push_back(fd);
        if (stopped) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }

    void release(int fd) {
        if (fd < 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        open.erase(std::remove(open.begin(), open.end(), fd), open.end());
        ::close(fd);
    }

    size_t new_visit() {
        std::lock_guard<std::mutex> lock(mutex);
        visits.emplace_back();
        return visits.size() - 1;
    }

    void update(size_t index, const std::function<void(ProxyVisit&)>& change) {
        std::lock_guard<std::mutex> lock(mutex);
        change(visits[index]);
    }

    void accept_loop() {
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped) {
                ::close(client);
                return;
            }
            open.push_back(client);
            workers.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        const size_t visit = new_visit();
        int upstream = kind == ProxyKind::http ? serve_http(client, visit) : serve_socks5(client, visit);
        if (upstream >= 0) {
            relay(client, upstream);
        }
        release(upstream);
        release(client);
    }

    // The upstream socket once the client may talk through it; -1 otherwise.
    int serve_http(int client, size_t visit) {
        std::string head;
        std::string rest;
        if (!recv_head(client, head, rest)) {
            return -1;
        }
        const size_t line_end = head.find("\r\n");
        const std::string line = head.substr(0, line_end);
        const size_t space = line.find(' ');
        const std::string method = line.substr(0, space);
        std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
        // The head again without the proxy's own header.
        std::string forwarded = line + "\r\n";
        std::string credentials;
        size_t pos = line_end + 2;
        while (pos < head.size()) {
            const size_t end = head.find("\r\n", pos);
            const std::string header = head.substr(pos, end - pos);
            pos = end + 2;
            const size_t colon = header.find(':');
            if (colon != std::string::npos && lower(header.substr(0, colon)) == "proxy-authorization") {
                credentials = header.substr(header.find_first_not_of(' ', colon + 1));
                continue;
            }
            forwarded += header + "\r\n";
        }
        const bool authorized = credentials == "Basic " + base64(user + ":" + password);
        if (method != "CONNECT") {
            const size_t scheme = target.find("://");
            const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
            target = target.substr(authority, target.find('/', authority) - authority);
            if (target.find(':') == std::string::npos) {
                target += ":80";
            }
        }
        update(visit, [&](ProxyVisit& v) {
            v.method = method;
            v.target = target;
            v.authorized = authorized;
            v.credentials = credentials;
        });
        if (!authorized) {
            send_all(client, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                             "realm=\"loopback\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return -1;
        }
        const int upstream = connect_to(target);
        if (upstream < 0) {
            send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return -1;
        }
        track(upstream);
        const bool sent = method == "CONNECT" ? send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")
                                              : send_all(upstream, forwarded);
        if (!sent || !send_all(upstream, rest)) {
            release(upstream);
            return -1;
        }
        return upstream;
    }

    int serve_socks5(int client, size_t visit) {
        update(visit, [](ProxyVisit& v) { v.method = "SOCKS5"; });
        unsigned char greeting[2];
        unsigned char methods[255];
        if (!recv_exact(client, greeting, 2) || greeting[0] != 5 || !recv_exact(client, methods, greeting[1])) {
            return -1;
        }
        if (std::find(methods, methods + greeting[1], 2) == methods + greeting[1]) {
            send_all(client, std::string("\x05\xff", 2));
            return -1;
        }
        send_all(client, std::string("\x05\x02", 2));
        // User name and password (RFC 1929).
        unsigned char field[256];
        unsigned char length = 0;
        std::string name;
        std::string secret;
        if (!recv_exact(client, field, 1) || field[0] != 1 || !recv_exact(client, &length, 1) ||
            !recv_exact(client, field, length)) {
            return -1;
        }
        name.assign(reinterpret_cast<char*>(field), length);
        if (!recv_exact(client, &length, 1) || !recv_exact(client, field, length)) {
            return -1;
        }
        secret.assign(reinterpret_cast<char*>(field), length);
        const bool authorized = name == user && secret == password;
        update(visit, [&](ProxyVisit& v) {
            v.authorized = authorized;
            v.credentials = name + ":" + secret;
        });
        send_all(client, std::string(authorized ? "\x01\x00" : "\x01\x01", 2));
        if (!authorized) {
            return -1;
        }
        unsigned char request[4];
        if (!recv_exact(client, request, 4) || request[0] != 5 || request[1] != 1) {
            return -1;
        }
        std::string host;
        if (request[3] == 1 || request[3] == 4) {
            const size_t size = request[3] == 1 ? 4 : 16;
            char text[INET6_ADDRSTRLEN] = {0};
            if (!recv_exact(client, field, size) ||
                ::inet_ntop(request[3] == 1 ? AF_INET : AF_INET6, field, text, sizeof(text)) == nullptr) {
                return -1;
            }
            host = request[3] == 1 ? std::string(text) : "[" + std::string(text) + "]";
        } else if (request[3] == 3) {
            if (!recv_exact(client, &length, 1) || !recv_exact(client, field, length)) {
                return -1;
            }
            host.assign(reinterpret_cast<char*>(field), length);
        } else {
            return -1;
        }
        unsigned char port_bytes[2];
        if (!recv_exact(client, port_bytes, 2)) {
            return -1;
        }
        const std::string target = host + ":" + std::to_string(port_bytes[0] * 256 + port_bytes[1]);
        update(visit, [&](ProxyVisit& v) { v.target = target; });
        const int upstream = connect_to(target);
        const char reply_ok[] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        const char reply_refused[] = {5, 5, 0, 1, 0, 0, 0, 0, 0, 0};
        send_all(client, upstream >= 0 ? reply_ok : reply_refused, sizeof(reply_ok));
        if (upstream >= 0) {
            track(upstream);
        }
        return upstream;
    }
};

LoopbackProxy::LoopbackProxy(ProxyKind kind, std::string user, std::string password) : _impl(new Impl) {
    _impl->kind = kind;
    _impl->user = std::move(user);
    _impl->password = std::move(password);
}

LoopbackProxy::~LoopbackProxy() { stop(); }

void LoopbackProxy::start() {
    if (_impl->started) {
        throw std::logic_error("loopback proxy started twice");
    }
    _impl->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (_impl->listener < 0 || ::bind(_impl->listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(_impl->listener, 64) != 0 ||
        ::getsockname(_impl->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("loopback proxy could not listen");
    }
    _impl->port = ntohs(address.sin_port);
    _impl->acceptor = std::thread([impl = _impl.get()] { impl->accept_loop(); });
    _impl->started = true;
}

void LoopbackProxy::stop() {
    if (!_impl->started) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        if (_impl->stopped) {
            return;
        }
        _impl->stopped = true;
        ::shutdown(_impl->listener, SHUT_RDWR);
        for (int fd : _impl->open) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    _impl->acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        workers.swap(_impl->workers);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    ::close(_impl->listener);
}

unsigned short LoopbackProxy::port() const { return _impl->port; }

std::vector<ProxyVisit> LoopbackProxy::visits() const {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->visits;
}

}  // namespace quendra::drovik::lumivex::test
