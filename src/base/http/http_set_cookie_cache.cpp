#include "base/http/http_set_cookie_cache.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <algorithm>
#include <cctype>

#include <boost/algorithm/string/trim.hpp>
#include <curl/curl.h>

#include "base/platform_api_mac.h"
#include "base/url_parser.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool is_ip_address(const std::string& host) {
    unsigned char buffer[16];
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    return inet_pton(AF_INET, bare.c_str(), buffer) == 1 || inet_pton(AF_INET6, bare.c_str(), buffer) == 1;
}

// Control characters and tabs would break the cookie-file form the cookies
// are handed to libcurl in; browsers refuse such cookies too.
bool has_control_character(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool domain_matches(const std::string& host, const std::string& domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// Longer lifetimes are cut to this (about 400 days, as browsers cap them).
const int64_t kMaxLifetimeSeconds = 400ll * 24 * 3600;

int64_t now_seconds() { return platform::get_now_milliseconds_time() / 1000; }

// Max-Age: an optional minus and digits; anything else leaves the attribute out.
bool parse_max_age(const std::string& text, int64_t& seconds) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) {
        return false;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), kMaxLifetimeSeconds);
    }
    seconds = text[0] == '-' ? -value : value;
    return true;
}

// The list as the system ships it (or as libpsl was built with); without
// either, a single label stands for a public suffix.
bool is_public_suffix(const std::string& domain) {
    static const psl_ctx_t* const psl = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    if (psl == nullptr) {
        return domain.find('.') == std::string::npos;
    }
    return psl_is_public_suffix(psl, domain.c_str()) != 0;
}

}  // namespace

std::string SetCookieCache::host_of(const std::string& url) {
    UrlParser parser;
    parser.parse(url);
    return lower(parser.get_host());
}

bool SetCookieCache::visible(const Key& key, const Entry& entry, const std::string& host, int64_t now) {
    if (entry.expires != 0 && entry.expires <= now) {
        return false;
    }
    const std::string& scope = std::get<0>(key);
    return std::get<1>(key) ? host == scope : domain_matches(host, scope);
}

void SetCookieCache::store(const std::string& raw_host, const std::string& set_cookie) {
    const std::string host = lower(raw_host);
    if (host.empty() || set_cookie.empty() || has_control_character(set_cookie)) {
        return;
    }
    Entry entry;
    entry.text = set_cookie;
    entry.secure = false;
    entry.http_only = false;
    entry.path = "/";
    std::string domain;
    bool has_max_age = false;
    int64_t max_age = 0;
    bool has_expires = false;
    int64_t expires = 0;
    size_t start = 0;
    bool first = true;
    while (start <= set_cookie.size()) {
        size_t end = set_cookie.find(';', start);
        std::string field = set_cookie.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first) {
            size_t eq = field.find('=');
            entry.name = boost::algorithm::trim_copy(eq == std::string::npos ? field : field.substr(0, eq));
            entry.value = eq == std::string::npos ? std::string() : boost::algorithm::trim_copy(field.substr(eq + 1));
            first = false;
        } else {
            size_t eq = field.find('=');
            std::string attribute = lower(boost::algorithm::trim_copy(field.substr(0, eq)));
            std::string value = eq == std::string::npos ? std::string() : boost::algorithm::trim_copy(field.substr(eq + 1));
            if (attribute == "domain") {
                domain = lower(value);
                while (!domain.empty() && domain.front() == '.') {
                    domain.erase(0, 1);
                }
            } else if (attribute == "path" && !value.empty() && value.front() == '/') {
                entry.path = value;
            } else if (attribute == "secure") {
                entry.secure = true;
            } else if (attribute == "httponly") {
                entry.http_only = true;
            } else if (attribute == "max-age") {
                has_max_age = parse_max_age(value, max_age) || has_max_age;
            } else if (attribute == "expires" && !value.empty()) {
                const time_t when = curl_getdate(value.c_str(), nullptr);
                if (when != -1) {
                    expires = static_cast<int64_t>(when);
                    has_expires = true;
                }
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (entry.name.empty()) {
        return;
    }
    bool host_only = true;
    std::string scope = host;
    if (!domain.empty()) {
        // A domain the sending host does not lie in is refused, as a browser
        // refuses it; an address can only name itself.
        if (!domain_matches(host, domain) || (is_ip_address(host) && domain != host)) {
            return;
        }
        // A public suffix (com, co.uk) would reach every site under it: refused,
        // unless it names the sending host itself, which then keeps the cookie alone.
        const bool suffix = !is_ip_address(host) && is_public_suffix(domain);
        if (suffix && domain != host) {
            return;
        }
        if (!is_ip_address(host) && !suffix) {
            host_only = false;
            scope = domain;
        }
    }
    // Max-Age wins over Expires; a lifetime already over is how a server deletes a cookie.
    const int64_t now = now_seconds();
    entry.expires = 0;
    if (has_max_age) {
        entry.expires = max_age <= 0 ? now : now + std::min<int64_t>(max_age, kMaxLifetimeSeconds);
    } else if (has_expires) {
        entry.expires = expires <= now ? now : expires;
    }
    boost::recursive_mutex::scoped_lock lock(_mutex);
    Key key(scope, host_only, lower(entry.name));
    if (entry.expires != 0 && entry.expires <= now) {
        _entries.erase(key);
        return;
    }
    entry.sequence = ++_sequence;
    _entries[key] = entry;
    size_t in_scope = 0;
    for (const std::map<Key, Entry>::value_type& item : _entries) {
        if (std::get<0>(item.first) == scope) {
            ++in_scope;
        }
    }
    if (in_scope > kMaxPerHost) {
        evict_oldest(&scope);
    }
    if (_entries.size() > kMaxTotal) {
        evict_oldest(nullptr);
    }
}

void SetCookieCache::evict_oldest(const std::string* scope) {
    std::map<Key, Entry>::iterator oldest = _entries.end();
    for (std::map<Key, Entry>::iterator it = _entries.begin(); it != _entries.end(); ++it) {
        if (scope != nullptr && std::get<0>(it->first) != *scope) {
            continue;
        }
        if (oldest == _entries.end() || it->second.sequence < oldest->second.sequence) {
            oldest = it;
        }
    }
    if (oldest != _entries.end()) {
        _entries.erase(oldest);
    }
}

std::vector<std::string> SetCookieCache::cookies_for(const std::string& raw_host) {
    const std::string host = lower(raw_host);
    const int64_t now = now_seconds();
    std::vector<std::pair<std::string, std::string> > found;
    {
        boost::recursive_mutex::scoped_lock lock(_mutex);
        for (const std::map<Key, Entry>::value_type& item : _entries) {
            if (!visible(item.first, item.second, host, now)) {
                continue;
            }
            const Entry& e = item.second;
            const bool host_only = std::get<1>(item.first);
            // domain, include sub-domains, path, secure, expiry (0: session), name, value
            std::string line = (e.http_only ? "#HttpOnly_" : "") + std::get<0>(item.first) + "\t" +
                               (host_only ? "FALSE" : "TRUE") + "\t" + e.path + "\t" + (e.secure ? "TRUE" : "FALSE") +
                               "\t0\t" + e.name + "\t" + e.value;
            found.push_back(std::make_pair(std::get<2>(item.first), line));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
                         return a.first < b.first;
                     });
    std::vector<std::string> out;
    for (const auto& item : found) {
        out.push_back(item.second);
    }
    return out;
}

bool SetCookieCache::find(const std::string& raw_host, const std::string& name, std::string& text) {
    const std::string host = lower(raw_host);
    const std::string key = lower(name);
    const int64_t now = now_seconds();
    boost::recursive_mutex::scoped_lock lock(_mutex);
    for (const std::map<Key, Entry>::value_type& item : _entries) {
        if (std::get<2>(item.first) == key && visible(item.first, item.second, host, now)) {
            text = item.second.text;
            return true;
        }
    }
    return false;
}

size_t SetCookieCache::size() {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    return _entries.size();
}

void SetCookieCache::clear() {
    boost::recursive_mutex::scoped_lock lock(_mutex);
    _entries.clear();
}

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra
