#ifndef LUMIVEX_BASE_URL_PARSER_H
#define LUMIVEX_BASE_URL_PARSER_H

#include <string>

namespace quendra {
namespace drovik {
namespace base {

// Splits a URL into protocol, host, port, path and query, as text, without
// decoding anything:
//   protocol  the text before "://" (as written; empty without "://")
//   host      up to the first "/" or "?" after it, less a user-info part and
//             the port; an IPv6 literal keeps its brackets
//   port      0 when the URL names none or names one that is not a number
//             from 0 to 65535 (logged with the port text only: a URL may
//             carry a signature)
//   path      from that "/" up to the first "?" (empty when "?" comes first)
//   query     the text after the first "?"
class UrlParser {
public:
    UrlParser();

    // Replaces the parts of the previous URL.
    void parse(const std::string& url);

    const std::string& get_protocol() const { return _protocol; }
    const std::string& get_host() const { return _host; }
    int get_port() const { return _port; }
    const std::string& get_path() const { return _path; }
    const std::string& get_query() const { return _query; }

private:
    std::string _protocol;
    std::string _host;
    int _port;
    std::string _path;
    std::string _query;
};

}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
