#include "base/url_parser.h"

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {

namespace {

// Decimal digits only, at most 65535; -1 otherwise.
int convert_port(const std::string& text) {
    if (text.empty() || text.size() > 5) {
        return -1;
    }
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : -1;
}

}  // namespace

UrlParser::UrlParser() : _port(0) {}

void UrlParser::parse(const std::string& url) {
    _protocol.clear();
    _host.clear();
    _port = 0;
    _path.clear();
    _query.clear();

    std::string::size_type authority_start = 0;
    std::string::size_type scheme_end = url.find("://");
    if (scheme_end != std::string::npos) {
        _protocol = url.substr(0, scheme_end);
        authority_start = scheme_end + 3;
    }
    std::string::size_type authority_end = url.find_first_of("/?", authority_start);
    if (authority_end == std::string::npos) {
        authority_end = url.size();
    }
    std::string authority = url.substr(authority_start, authority_end - authority_start);

    // A user-info part may hold a password: it is never taken for the port.
    std::string::size_type at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    // A port follows the last ':' outside brackets; an unbracketed text with
    // several colons is an IPv6 address written without them, not host:port.
    std::string::size_type colon = authority.rfind(':');
    std::string::size_type bracket = authority.rfind(']');
    bool bracketed = !authority.empty() && authority[0] == '[';
    bool has_port = colon != std::string::npos &&
                    (bracketed ? bracket != std::string::npos && colon > bracket : authority.find(':') == colon);
    if (has_port) {
        std::string port_text = authority.substr(colon + 1);
        authority.erase(colon);
        int port = convert_port(port_text);
        if (port < 0) {
            internal_log(LOG_CLASS_ERROR, "lexical_cast port error %s", port_text.c_str());
        } else {
            _port = port;
        }
    }
    _host = authority;

    if (authority_end < url.size()) {
        std::string::size_type query_start = url.find('?', authority_end);
        if (query_start == std::string::npos) {
            _path = url.substr(authority_end);
        } else {
            _path = url.substr(authority_end, query_start - authority_end);
            _query = url.substr(query_start + 1);
        }
    }
}

}  // namespace base
}  // namespace drovik
}  // namespace quendra
