#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "base/http/http_engine_defs.h"
#include "base/seams.h"
#include "base/util.h"
#include "support/log_capture.h"

namespace http = quendra::drovik::base::http;
namespace seams = quendra::drovik::base::seams;
namespace util = quendra::drovik::base::util;

namespace {

// A loopback listener that records what each connection sends first and
// answers an HTTP request with 200 "ok". It stands in for an origin server and
// for a proxy alike: the request line, or the first SOCKS bytes, tell which
// way libcurl came.
class Recorder {
public:
    explicit Recorder(bool ipv6 = false) : _fd(-1), _port(0), _stop(false) {
        _fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (_fd < 0) {
            return;
        }
        sockaddr_storage address{};
        socklen_t length;
        if (ipv6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof(*in6);
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
            in4->sin_family = AF_INET;
            in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(*in4);
        }
        if (bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(_fd, 16) != 0 ||
            getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(_fd);
            _fd = -1;
            return;
        }
        _port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~Recorder() {
        _stop.store(true);
        if (_thread.joinable()) {
            _thread.join();
        }
        if (_fd >= 0) {
            close(_fd);
        }
    }
    bool ok() const { return _fd >= 0; }
    int port() const { return _port; }
    std::vector<std::string> received() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }

private:
    void serve() {
        while (!_stop.load()) {
            pollfd listening{_fd, POLLIN, 0};
            if (poll(&listening, 1, 20) <= 0) {
                continue;
            }
            int client = accept(_fd, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::string data;
            char buffer[4096];
            pollfd readable{client, POLLIN, 0};
            // SOCKS greetings arrive in one piece; HTTP headers end with a blank line.
            while (data.find("\r\n\r\n") == std::string::npos && poll(&readable, 1, 2000) > 0) {
                ssize_t n = recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                data.append(buffer, static_cast<size_t>(n));
                if (!data.empty() && (data[0] == 4 || data[0] == 5)) {
                    break;
                }
            }
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _received.push_back(data);
            }
            if (data.find("\r\n\r\n") != std::string::npos) {
                static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                ssize_t sent = send(client, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
                (void)sent;
            }
            close(client);
        }
    }

    int _fd;
    int _port;
    std::atomic<bool> _stop;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<std::string> _received;
};

size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

// A handle as a curl task prepares one: no proxy from the environment, short
// time-outs, the body thrown away.
CURL* new_handle() {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    return handle;
}

std::string base64(const std::string& text) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) value |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) value |= static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += i + 1 < text.size() ? kAlphabet[(value >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kAlphabet[value & 63] : '=';
    }
    return out;
}

std::vector<std::string> split_pieces(const std::string& joined) {
    std::vector<std::string> pieces;
    const std::string separator = http::HTTPENGINE_COOKIE_SEPERATOR;
    size_t start = 0, found;
    while ((found = joined.find(separator, start)) != std::string::npos) {
        pieces.push_back(joined.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(joined.substr(start));
    return pieces;
}

class SettingsDocument {
public:
    explicit SettingsDocument(const std::string& json) { EXPECT_TRUE(seams::set_settings_document(json)); }
    ~SettingsDocument() { seams::clear_settings_document(); }
};

}  // namespace

TEST(UtilCurl, ProxyTypes) {
    struct Row {
        int type;
        BrowserCode code;
        int curl_type;
    };
    const std::vector<Row> rows = {
        {http::NETWORK_PROXY_NONE, BROWSER_CODE_INVALID_ARGUMENT, -7},
        {http::NETWORK_PROXY_HTTP, 0, CURLPROXY_HTTP},
        {http::NETWORK_PROXY_SOCKS4, 0, CURLPROXY_SOCKS4},
        {http::NETWORK_PROXY_SOCKS5, 0, CURLPROXY_SOCKS5},
        {4, BROWSER_CODE_INVALID_ARGUMENT, -7},
        {-1, BROWSER_CODE_INVALID_ARGUMENT, -7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        int curl_type = -7;
        EXPECT_EQ(row.code, util::convert_proxy_type(row.type, curl_type));
        EXPECT_EQ(row.curl_type, curl_type);
    }
}

TEST(UtilCurl, Ipv6Addresses) {
    struct Row {
        std::string text;
        bool ipv6;
    };
    const std::vector<Row> rows = {
        {"::1", true},
        {"fe80::1", true},
        {"2001:db8::8a2e:370:7334", true},
        {"::ffff:192.0.2.1", true},
        {"1:2:3:4:5:6:7:8", true},
        {"1:2:3:4:5:6:7:8:9", false},
        {"127.0.0.1", false},
        {"[::1]", false},
        {"fe80::1%en0", false},
        {"::1 ", false},
        {"gggg::1", false},
        {std::string("::1\0x", 5), false},
        {"drovik.quendra.com", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.ipv6, util::curl_is_ipv6(row.text));
    }
}

TEST(UtilCurl, LoginCookiesAreJoinedWithTheServiceDomain) {
    const std::string sep = http::HTTPENGINE_COOKIE_SEPERATOR;
    ASSERT_EQ(42u, sep.size());
    struct Row {
        const char* name;
        const char* settings;  // null: no settings document
        std::list<std::string> cookies;
        std::string out;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"no cookies", nullptr, {}, "", ""},
        {"no cookies keep out", nullptr, {}, "X=0", "X=0"},
        {"one cookie", nullptr, {"A=1"}, "", "A=1; domain=drovik.quendra.com"},
        {"two cookies", nullptr, {"A=1", "B=2"}, "",
         "A=1; domain=drovik.quendra.com" + sep + "B=2; domain=drovik.quendra.com"},
        {"appended to what out holds", nullptr, {"A=1"}, "X=0", "X=0" + sep + "A=1; domain=drovik.quendra.com"},
        {"empty cookies left out", nullptr, {"", "A=1", ""}, "", "A=1; domain=drovik.quendra.com"},
        {"the domain setting", "{\"url\":{\"cookie_domain\":\"127.0.0.1\"}}", {"A=1"}, "", "A=1; domain=127.0.0.1"},
        {"an empty domain setting keeps the default", "{\"url\":{\"cookie_domain\":\"\"}}", {"A=1"}, "",
         "A=1; domain=drovik.quendra.com"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<SettingsDocument> settings;
        if (row.settings != nullptr) {
            settings.reset(new SettingsDocument(row.settings));
        }
        std::string out = row.out;
        EXPECT_EQ(0, util::cookie_add_domain(row.cookies, out));
        EXPECT_EQ(row.expected, out);
    }
}

// The pieces, handed to libcurl the way a curl handle does, become cookies of
// the service's domain and its sub-domains.
TEST(UtilCurl, JoinedCookiesReachLibcurlScopedToTheDomain) {
    std::string joined;
    ASSERT_EQ(0, util::cookie_add_domain({"QXUSS=session-value", "STOKEN=token-value"}, joined));
    CURL* handle = new_handle();
    for (const std::string& piece : split_pieces(joined)) {
        ASSERT_EQ(CURLE_OK, curl_easy_setopt(handle, CURLOPT_COOKIELIST, ("Set-Cookie:" + piece).c_str()));
    }
    curl_slist* jar = nullptr;
    ASSERT_EQ(CURLE_OK, curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &jar));
    std::vector<std::string> lines;
    for (curl_slist* item = jar; item != nullptr; item = item->next) {
        lines.push_back(item->data);
    }
    curl_slist_free_all(jar);
    curl_easy_cleanup(handle);
    ASSERT_EQ(2u, lines.size());
    for (const std::string& line : lines) {
        EXPECT_EQ(0u, line.find(".drovik.quendra.com\tTRUE\t/\t")) << line;
    }
}

TEST(UtilCurl, CookiesGoOnlyToTheirDomain) {
    Recorder server;
    ASSERT_TRUE(server.ok());
    SettingsDocument settings("{\"url\":{\"cookie_domain\":\"127.0.0.1\"}}");
    std::string joined;
    ASSERT_EQ(0, util::cookie_add_domain({"A=1", "B=2"}, joined));

    CURL* handle = new_handle();
    for (const std::string& piece : split_pieces(joined)) {
        ASSERT_EQ(CURLE_OK, curl_easy_setopt(handle, CURLOPT_COOKIELIST, ("Set-Cookie:" + piece).c_str()));
    }
    const std::string port = std::to_string(server.port());
    curl_easy_setopt(handle, CURLOPT_URL, ("http://127.0.0.1:" + port + "/own").c_str());
    ASSERT_EQ(CURLE_OK, curl_easy_perform(handle));
    curl_easy_setopt(handle, CURLOPT_URL, ("http://localhost:" + port + "/other").c_str());
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    ASSERT_EQ(CURLE_OK, curl_easy_perform(handle));
    curl_easy_cleanup(handle);

    std::vector<std::string> received = server.received();
    ASSERT_EQ(2u, received.size());
    EXPECT_NE(std::string::npos, received[0].find("\r\nCookie: ")) << received[0];
    EXPECT_NE(std::string::npos, received[0].find("A=1")) << received[0];
    EXPECT_NE(std::string::npos, received[0].find("B=2")) << received[0];
    EXPECT_EQ(std::string::npos, received[1].find("Cookie:")) << received[1];
}

// Each row sends one request through set_curl_proxy's settings and checks what
// arrived at the listener, proxy or origin.
TEST(UtilCurl, ProxySettingsReachLibcurl) {
    lumivex_test::QueuesRunning queues;
    lumivex_test::LogCapture capture;
    capture.install();
    const std::string user = "us er";
    const std::string password = "p@ss:w/rd%40#";
    const std::string credentials = base64(user + ":" + password);

    EXPECT_EQ(BROWSER_CODE_INVALID_ARGUMENT, util::set_curl_proxy(nullptr, CURLPROXY_HTTP, "127.0.0.1", 1, "", ""));

    struct Row {
        const char* name;
        bool ipv6_listener;
        int curl_type;
        std::string host;  // "" for no proxy; the listener's port is used
        std::string user;
        std::string password;
        std::string expected_start;   // of what the listener received
        std::string expected_inside;  // "" for nothing further
        std::string unexpected;       // "" for nothing
    };
    const std::vector<Row> rows = {
        {"no host sets nothing", false, CURLPROXY_HTTP, "", user, password, "GET /direct HTTP/1.1\r\n", "",
         "Proxy-Authorization"},
        {"HTTP proxy with user and password", false, CURLPROXY_HTTP, "127.0.0.1", user, password,
         "GET http://127.0.0.1:9/x HTTP/1.1\r\n", "\r\nProxy-Authorization: Basic " + credentials + "\r\n", ""},
        {"HTTP proxy without credentials", false, CURLPROXY_HTTP, "127.0.0.1", "", "",
         "GET http://127.0.0.1:9/x HTTP/1.1\r\n", "", "Proxy-Authorization"},
        {"HTTP proxy on a bare IPv6 address", true, CURLPROXY_HTTP, "::1", "", "",
         "GET http://127.0.0.1:9/x HTTP/1.1\r\n", "", ""},
        {"SOCKS5 offers user and password", false, CURLPROXY_SOCKS5, "127.0.0.1", user, password,
         std::string("\x05", 1), "\x02", ""},
        {"SOCKS4", false, CURLPROXY_SOCKS4, "127.0.0.1", "", "", std::string("\x04\x01", 2), "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder listener(row.ipv6_listener);
        if (!listener.ok()) {
            ASSERT_TRUE(row.ipv6_listener) << "no loopback listener";
            continue;  // no IPv6 loopback on this machine
        }
        CURL* handle = new_handle();
        ASSERT_EQ(0, util::set_curl_proxy(handle, row.curl_type, row.host, listener.port(), row.user, row.password));
        // Through a proxy the target is only named to it, never reached.
        const std::string url = row.host.empty() ? "http://127.0.0.1:" + std::to_string(listener.port()) + "/direct"
                                                 : "http://127.0.0.1:9/x";
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_perform(handle);  // a SOCKS greeting goes unanswered
        curl_easy_cleanup(handle);
        std::vector<std::string> received = listener.received();
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(0u, received[0].find(row.expected_start)) << received[0];
        if (!row.expected_inside.empty()) {
            EXPECT_NE(std::string::npos, received[0].find(row.expected_inside, 1)) << received[0];
        }
        if (!row.unexpected.empty()) {
            EXPECT_EQ(std::string::npos, received[0].find(row.unexpected)) << received[0];
        }
    }

    CURL* handle = new_handle();
    EXPECT_EQ(BROWSER_CODE_FAILED, util::set_curl_proxy(handle, CURLPROXY_HTTP, "127.0.0.1", 70000, user, password));
    curl_easy_cleanup(handle);

    lumivex_test::drain_queues();
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(std::string::npos, line.text.find(password)) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find(credentials)) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find(user)) << line.text;
    }
}
