#ifndef LUMIVEX_BASE_HTTP_HTTP_SET_COOKIE_CACHE_H
#define LUMIVEX_BASE_HTTP_HTTP_SET_COOKIE_CACHE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// The Set-Cookie texts servers sent, scoped as a browser scopes them: a cookie
// with a Domain attribute belongs to that domain and its sub-domains (only
// when the sending host lies inside it), one without to exactly the host that
// sent it; a Domain that is a public suffix is refused. A later text for the
// same scope and name replaces the earlier one, and one whose Max-Age or
// Expires has passed deletes it; a cookie whose lifetime ends is no longer
// sent. At most kMaxPerHost per scope and kMaxTotal in all, the oldest going first.
// Thread-safe; each call holds the lock for its own step only.
class SetCookieCache {
public:
    static constexpr size_t kMaxPerHost = 64;
    static constexpr size_t kMaxTotal = 1024;

    // The host of a URL as the cache scopes by it: lower case, no port.
    static std::string host_of(const std::string& url);

    // host: the host that sent the header.
    void store(const std::string& host, const std::string& set_cookie);
    // The cookies a request to host gets, each in libcurl's cookie-file form
    // (which keeps its scope), in ascending name order.
    std::vector<std::string> cookies_for(const std::string& host);
    // The Set-Cookie text of the named cookie visible to host, or false.
    bool find(const std::string& host, const std::string& name, std::string& text);
    size_t size();
    void clear();

private:
    struct Entry {
        std::string text;
        std::string name;
        std::string value;
        std::string path;
        bool secure;
        bool http_only;
        uint64_t sequence;
        int64_t expires;  // seconds since the epoch; 0 for the life of the process
    };
    // scope (domain or host), host_only, lower-case name
    typedef std::tuple<std::string, bool, std::string> Key;

    static bool visible(const Key& key, const Entry& entry, const std::string& host, int64_t now);
    void evict_oldest(const std::string* scope);

    boost::recursive_mutex _mutex;
    std::map<Key, Entry> _entries;
    uint64_t _sequence = 0;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
